#include "exchange/moodle_xml.h"

#include "exchange/plain_text.h"
#include "storage/control_characters.h"
#include "storage/error.h"
#include "storage/picture.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto XML = ExchangeFormat::MoodleXml;

// One question of the file read into a small tree: element names, attributes,
// the text directly inside each element (CDATA included) and the line where
// each starts. Only one question's tree is held at a time: a bank of tens of
// thousands of short questions would otherwise take many times the file. The text
// of a <file>, an embedded picture's Base64, is kept as bytes: half the memory of
// a QString, and what the picture is stored as.
struct Node {
    QString name;
    // Copied out of the reader: its own attributes hold on to the reader's
    // whole text buffer of the moment, a picture's text included.
    std::vector<std::pair<QString, QString>> attributes;
    QString text;
    std::vector<Node> children;
    std::int64_t line = 0;
    std::string file_text;

    const Node* child(QStringView wanted) const
    {
        for (const Node& c : children)
            if (c.name == wanted)
                return &c;
        return nullptr;
    }
    Node* child(QStringView wanted) { return const_cast<Node*>(std::as_const(*this).child(wanted)); }
    QString attribute(QStringView wanted) const
    {
        for (const auto& [name, value] : attributes)
            if (name == wanted)
                return value;
        return {};
    }
    // The text of <wanted><text>…</text></wanted>, or of <wanted> itself.
    QString text_of(QStringView wanted) const
    {
        const Node* c = child(wanted);
        if (c == nullptr)
            return {};
        const Node* t = c->child(u"text");
        return t != nullptr ? t->text : c->text;
    }
};

[[noreturn]] void refuse_at(const QXmlStreamReader& reader, const QString& reason)
{
    refuse_file(XML, reader.lineNumber(), reader.columnNumber(), reason);
}

std::vector<std::pair<QString, QString>> attributes_of(const QXmlStreamReader& reader)
{
    std::vector<std::pair<QString, QString>> out;
    for (const QXmlStreamAttribute& a : reader.attributes())
        out.emplace_back(a.qualifiedName().toString(), a.value().toString());
    return out;
}

// Base64 is ASCII: any other character becomes a byte that base64_decode refuses.
void append_ascii(std::string& out, QStringView text)
{
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(text.size()));
    char* next = out.data() + start;
    for (const QChar c : text)
        *next++ = c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '\x80';
}

// A picture's text comes in pieces: gathered in one buffer used again for each,
// it is kept in a string of its own size, so that the memory of the pieces goes
// to the next picture.
void keep_gathered(Node& file, std::string& gathered)
{
    if (gathered.empty())
        return;
    if (file.file_text.empty())
        file.file_text.assign(gathered);
    else
        file.file_text += gathered;
    gathered.clear();
}

// Reads the file, handing each element inside <quiz> to `take` once it has
// ended, whole, and then forgetting it. Throws AppError, naming the line, for
// a file that is not Moodle XML or not well-formed, however far it has got.
void read_tree(std::string_view bytes, ImportProgress* progress, const std::function<void(Node&)>& take)
{
    // Through a device the reader decodes the file piece by piece, never the
    // whole of it into one string; the bytes themselves are not copied.
    QByteArray shared = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&shared);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    Node root;
    std::vector<Node*> path; // the open elements; only the last one grows
    std::string gathered; // the text of the open <file>
    bool seen_root = false;
    std::int64_t tokens = 0;
    while (!reader.atEnd()) {
        if (++tokens % 4096 == 0)
            advance(progress, device.pos(), device.size(), 0, 1000);
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty())
                refuse_at(reader, u"файл объявляет сущности в DOCTYPE; такие файлы не читаются"_s);
            break;
        case QXmlStreamReader::EntityReference:
            refuse_at(reader, u"ссылка на сущность &%1;, которой в файле нет"_s.arg(reader.name()));
        case QXmlStreamReader::StartElement:
            if (path.size() >= static_cast<std::size_t>(MAX_XML_DEPTH))
                refuse_at(reader, u"элементы вложены глубже %1 уровней"_s.arg(MAX_XML_DEPTH));
            // The buffer holds one element's text: an element inside a <file>
            // ends the part of the text before it.
            if (!path.empty() && path.back()->name == u"file")
                keep_gathered(*path.back(), gathered);
            if (path.empty()) {
                root.name = reader.name().toString();
                root.attributes = attributes_of(reader);
                root.line = reader.lineNumber();
                if (root.name != u"quiz")
                    refuse_file(XML, root.line, 0,
                        u"это не файл вопросов Moodle XML: главный элемент <%1>, а не <quiz>"_s.arg(root.name));
                path.push_back(&root);
                seen_root = true;
            } else {
                Node& parent = *path.back();
                parent.children.push_back(
                    Node { reader.name().toString(), attributes_of(reader), {}, {}, reader.lineNumber(), {} });
                path.push_back(&parent.children.back());
            }
            break;
        case QXmlStreamReader::EndElement:
            if (path.back()->name == u"file")
                keep_gathered(*path.back(), gathered);
            path.pop_back();
            if (path.size() == 1) {
                take(root.children.back());
                root.children.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            if (const qsizetype at = first_control_character(reader.text()); at >= 0)
                refuse_at(reader, control_character_reason(reader.text(), at));
            if (path.empty())
                break;
            if (path.back()->name == u"file")
                append_ascii(gathered, reader.text());
            else
                path.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        QString reason = reader.errorString();
        if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            reason = u"файл обрывается до конца XML (%1)"_s.arg(reason);
        else
            reason = u"неверный XML (%1)"_s.arg(reason);
        refuse_at(reader, reason);
    }
    if (!seen_root)
        refuse_file(XML, 1, 0, u"в файле нет ни одного элемента XML"_s);
}

// The plain text of a <…><text> element by its format attribute.
QString plain_of(const Node* holder)
{
    if (holder == nullptr)
        return {};
    const Node* t = holder->child(u"text");
    const QString raw = t != nullptr ? t->text : QString();
    const QString format = holder->attribute(u"format");
    if (format == u"plain_text" || format == u"markdown")
        return raw.trimmed();
    return html_to_plain(raw);
}

bool is_true(const QString& text)
{
    const QString t = text.trimmed().toLower();
    return t == u"true" || t == u"1";
}

struct Outcome {
    std::optional<Question> question;
    QString reason;
    QStringList lost_pictures; // names of the pictures the question is imported without
};

// Whether a <…><text> holder's text is HTML, as plain_of reads it.
bool is_html(const Node* holder)
{
    const QString format = holder->attribute(u"format");
    return format != u"plain_text" && format != u"markdown";
}

// The pictures of `node` that the question cannot carry: every <img> of its
// HTML texts but the one of `carried` (the embedded file that became its
// picture), and a picture of the old <image_base64> form.
QStringList lost_pictures(const Node& node, const QString& carried)
{
    QStringList lost;
    auto look_in = [&](const Node* holder) {
        if (holder == nullptr || !is_html(holder))
            return;
        const Node* t = holder->child(u"text");
        for (const QString& source : picture_sources(t != nullptr ? t->text : QString()))
            if (carried.isEmpty() || !source.startsWith(u"@@PLUGINFILE@@/"_s) || picture_name(source) != carried)
                lost << picture_name(source);
    };
    look_in(node.child(u"questiontext"));
    for (const Node& c : node.children)
        if (c.name == u"answer")
            look_in(&c);
    if (const Node* old = node.child(u"image_base64"); old != nullptr && !old->text.trimmed().isEmpty()) {
        const Node* image = node.child(u"image");
        const QString name = image != nullptr ? picture_name(image->text.trimmed()) : QString();
        lost << (name.isEmpty() ? u"<image_base64>"_s : name);
    }
    return lost;
}

// The picture's text is taken from `node`, which is left without it.
Outcome read_question(Node& node, const QString& type)
{
    Question q;
    Node* text_holder = node.child(u"questiontext");
    q.question = plain_of(text_holder).toStdString();

    // Points.
    q.points = 1;
    if (const Node* grade = node.child(u"defaultgrade")) {
        bool ok = false;
        const double value = grade->text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value) || std::abs(value) > 1e6)
            return { std::nullopt, u"неверные баллы <defaultgrade>%1</defaultgrade>"_s.arg(grade->text.trimmed()), {} };
        q.points = std::max<std::int64_t>(1, std::llround(value));
    }

    // Answers.
    std::vector<std::pair<QString, double>> answers;
    for (const Node& c : node.children) {
        if (c.name != u"answer")
            continue;
        bool ok = false;
        const double fraction = c.attribute(u"fraction").trimmed().toDouble(&ok);
        if (!ok)
            return { std::nullopt, u"у ответа нет доли баллов fraction"_s, {} };
        answers.emplace_back(plain_of(&c), fraction);
    }
    int right = 0;
    for (std::size_t k = 0; k < answers.size(); ++k) {
        const double f = answers[k].second;
        if (std::abs(f - 100) < 1e-6) {
            ++right;
            q.correct = static_cast<std::int64_t>(k);
        } else if (f >= 1e-6) // a negative fraction is the penalty of a wrong answer
            return { std::nullopt, u"ответ с частичными баллами (%1%) не поддерживается"_s.arg(f), {} };
    }
    if (answers.empty())
        return { std::nullopt, u"нет вариантов ответа"_s, {} };
    if (right == 0)
        return { std::nullopt, u"нет верного ответа (с долей 100)"_s, {} };
    if (right > 1)
        return { std::nullopt, u"несколько верных ответов (%1)"_s.arg(right), {} };

    if (type == u"truefalse") {
        const bool true_is_right = answers[static_cast<std::size_t>(q.correct)].first.trimmed().toLower() == u"true";
        q.answers = { "Верно", "Неверно" };
        q.correct = true_is_right ? 0 : 1;
    } else
        for (const auto& [text, fraction] : answers)
            q.answers.push_back(text.toStdString());

    // The picture: the first embedded file of the text.
    QString carried;
    if (text_holder != nullptr) {
        for (Node& c : text_holder->children) {
            if (c.name != u"file" || c.attribute(u"encoding") != u"base64")
                continue;
            const QString file_name = c.attribute(u"name");
            try {
                q.image = checked_picture(std::move(c.file_text));
            } catch (const AppError& e) {
                return { std::nullopt, u"картинка «%1» не открывается: %2"_s.arg(file_name, e.user_text()), {} };
            }
            carried = file_name;
            break;
        }
    }
    return { std::move(q), {}, lost_pictures(node, carried) };
}

// Characters XML 1.0 cannot hold; a question text never needs them.
QString xml_safe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            continue;
        else if (c == u'\r') {
            if (i + 1 >= text.size() || text[i + 1] != u'\n')
                out += u'\n';
        } else if (c.unicode() < 0x20 && c != u'\t' && c != u'\n')
            continue;
        else
            out += c;
    }
    return out;
}

// The extension of a picture file by its first bytes, for the file's name.
QString picture_suffix(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG"))
        return u"png"_s;
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return u"jpg"_s;
    if (bytes.startsWith("GIF8"))
        return u"gif"_s;
    if (bytes.startsWith("BM"))
        return u"bmp"_s;
    return u"img"_s;
}

// «картинка «a.png» не перенесена», or of several pictures.
QString lost_text(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << u"«%1»"_s.arg(name);
    return names.size() == 1 ? u"картинка %1 не перенесена"_s.arg(quoted.front())
                             : u"картинки %1 не перенесены"_s.arg(quoted.join(u", "_s));
}

} // namespace

ImportResult import_moodle_xml(std::string_view bytes, ImportProgress* progress)
{
    check_import_size(static_cast<std::int64_t>(bytes.size()), XML);
    ImportResult result;
    read_tree(bytes, progress, [&result](Node& node) {
        if (node.name != u"question")
            return;
        const QString type = node.attribute(u"type");
        if (type == u"category")
            return;
        QString name = node.text_of(u"name").trimmed();
        if (name.isEmpty())
            name = short_name(plain_of(node.child(u"questiontext")));
        QString reason;
        if (type == u"multichoice") {
            const Node* single = node.child(u"single");
            if (single != nullptr && !is_true(single->text))
                reason = u"несколько верных ответов"_s;
        } else if (type != u"truefalse")
            reason = question_kind(type);
        if (reason.isEmpty()) {
            Outcome outcome = read_question(node, type);
            if (outcome.question) {
                result.questions.push_back(std::move(*outcome.question));
                if (!outcome.lost_pictures.isEmpty())
                    result.losses.push_back({ node.line, name, lost_text(outcome.lost_pictures) });
                return;
            }
            reason = outcome.reason;
        }
        result.skipped.push_back({ node.line, name, reason });
    });
    return result;
}

ExportResult export_moodle_xml(const Lab& lab)
{
    ExportResult result;
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(u"quiz"_s);

    w.writeStartElement(u"question"_s);
    w.writeAttribute(u"type"_s, u"category"_s);
    w.writeStartElement(u"category"_s);
    w.writeTextElement(u"text"_s, xml_safe(u"$course$/"_s + QString::fromStdString(lab.name).simplified()));
    w.writeEndElement();
    w.writeEndElement();

    export_each(lab, result, unexportable_reason, [&](int number, const Question& q) {
        QByteArray picture;
        if (q.image && !q.image->empty()) {
            try {
                picture = base64_decode(*q.image);
                (void)base64_to_image(*q.image);
            } catch (const AppError& e) {
                picture.clear();
                result.losses.push_back({ number, u"без картинки: %1"_s.arg(e.user_text()) });
            }
        }
        const QString file_name = u"picture%1.%2"_s.arg(number).arg(picture_suffix(picture));

        w.writeStartElement(u"question"_s);
        w.writeAttribute(u"type"_s, u"multichoice"_s);
        w.writeStartElement(u"name"_s);
        w.writeTextElement(u"text"_s, u"Вопрос %1"_s.arg(number));
        w.writeEndElement();

        QString html = u"<p>"_s + plain_to_html(xml_safe(QString::fromStdString(q.question))) + u"</p>"_s;
        if (!picture.isEmpty())
            html += u"<p><img src=\"@@PLUGINFILE@@/%1\" alt=\"\"></p>"_s.arg(file_name);
        w.writeStartElement(u"questiontext"_s);
        w.writeAttribute(u"format"_s, u"html"_s);
        w.writeStartElement(u"text"_s);
        w.writeCDATA(html);
        w.writeEndElement();
        if (!picture.isEmpty()) {
            w.writeStartElement(u"file"_s);
            w.writeAttribute(u"name"_s, file_name);
            w.writeAttribute(u"path"_s, u"/"_s);
            w.writeAttribute(u"encoding"_s, u"base64"_s);
            w.writeCharacters(QString::fromLatin1(picture.toBase64()));
            w.writeEndElement();
        }
        w.writeEndElement(); // questiontext

        w.writeTextElement(u"defaultgrade"_s, QString::number(q.points));
        w.writeTextElement(u"penalty"_s, u"0"_s);
        w.writeTextElement(u"hidden"_s, u"0"_s);
        w.writeTextElement(u"single"_s, u"true"_s);
        w.writeTextElement(u"shuffleanswers"_s, u"false"_s);
        w.writeTextElement(u"answernumbering"_s, u"abc"_s);
        for (std::size_t a = 0; a < q.answers.size(); ++a) {
            w.writeStartElement(u"answer"_s);
            w.writeAttribute(u"fraction"_s, static_cast<std::int64_t>(a) == q.correct ? u"100"_s : u"0"_s);
            w.writeAttribute(u"format"_s, u"plain_text"_s);
            w.writeTextElement(u"text"_s, xml_safe(QString::fromStdString(q.answers[a])));
            w.writeEndElement();
        }
        w.writeEndElement(); // question
    });
    w.writeEndElement(); // quiz
    w.writeEndDocument();
    result.text = bytes.toStdString();
    return result;
}
