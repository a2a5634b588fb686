/*
 * Holds the checks and wordings that the exchange formats share. A reader such as import_aiken
 * calls check_import_size, decode_utf8 and refuse_control_characters in that order before it
 * parses, and a throw from one of them ends the import. refuse_file gives malformed files their
 * message, and checked_picture vets and normalises an embedded picture. For exports, export_each
 * drives the loop and the numbering, while the format supplies the check and the writing.
 * ImportProgress carries the state meant for two threads, in two atomics.
 */
#include "exchange/format_common.h"

#include "storage/control_characters.h"
#include "storage/error.h"
#include "storage/picture.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The length of the valid UTF-8 sequence at `p`, or 0 when it is invalid
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t utf8_sequence(const unsigned char* p, std::size_t left)
{
    // Reads p[0] at once, so the caller must have at least one byte left.
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    std::size_t len = 0;
    // `lo` and `hi` bound the second byte, where the lead byte alone cannot rule out a bad code
    // point. After E0 a byte under A0 would be overlong, and after ED one over 9F would be a
    // surrogate (ED A0 80 is U+D800). After F0 a byte under 90 would be overlong, and after F4 one
    // over 8F would pass U+10FFFF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF)
        len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0)
            lo = 0xA0;
        if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    // The length is compared first, so that p[1] and the bytes after it are not read past the end
    // of a cut-off sequence.
    if (left < len || p[1] < lo || p[1] > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return len;
}

} // namespace

void ImportProgress::advance(std::int64_t done, std::int64_t total, int from, int to)
{
    // Checked before the share is stored, so a cancelled import stops without moving the progress
    // on.
    if (cancelled())
        throw ImportCancelled();
    // Multiplies before dividing, as integer division would otherwise lose the fraction: 1 of 4
    // steps in a stage from 500 to 1000 gives 1 * 500 / 4 = 125, stored as 625. An empty stage
    // (total 0) stays at `from`.
    const std::int64_t part = total > 0 ? std::clamp<std::int64_t>(done, 0, total) * (to - from) / total : 0;
    // Relaxed order is enough, since the number stands alone and no other data is published
    // through it.
    share.store(from + static_cast<int>(part), std::memory_order_relaxed);
}

QString format_name(ExchangeFormat format)
{
    switch (format) {
    case ExchangeFormat::Gift:
        return u"GIFT"_s;
    case ExchangeFormat::Aiken:
        return u"Aiken"_s;
    case ExchangeFormat::MoodleXml:
        return u"Moodle XML"_s;
    }
    return {};
}

void refuse_file(ExchangeFormat format, std::int64_t line, std::int64_t column, const QString& reason)
{
    const QString where = column > 0 ? u"строка %1, столбец %2"_s.arg(line).arg(column) : u"строка %1"_s.arg(line);
    // The Russian text fills its three places in one arg call, so a «%1» inside `reason` is not
    // taken for a place to fill.
    throw AppError(format_name(format).toStdString() + " file malformed at line " + std::to_string(line) + ", column "
            + std::to_string(column) + ": " + reason.toStdString(),
        u"Файл %1 не прочитан: %2: %3. Ничего не импортировано."_s.arg(format_name(format), where, reason));
}

void check_import_size(std::int64_t size, ExchangeFormat format)
{
    // A file of exactly the limit passes. One of 32.5 MiB is refused and shown as 32.5 against 32.
    if (size > MAX_IMPORT_BYTES)
        throw AppError("import file of " + std::to_string(size) + " bytes is over the limit",
            u"Файл %1 слишком велик (%2 МБ): импортируются файлы до %3 МБ. Ничего не импортировано."_s
                .arg(format_name(format))
                .arg(static_cast<double>(size) / (1024.0 * 1024.0), 0, 'f', 1)
                .arg(MAX_IMPORT_BYTES / (1024 * 1024)));
}

QString decode_utf8(std::string_view bytes, ExchangeFormat format)
{
    // Dropped before counting starts, so the first real character is column 1.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::int64_t line = 1;
    std::int64_t column = 1;
    // Validates everything before converting, because QString::fromUtf8 would quietly put
    // replacement characters for invalid bytes. The column grows by one for each code point, not
    // for each byte.
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8_sequence(p + i, bytes.size() - i);
        if (len == 0)
            refuse_file(format, line, column, u"текст не в кодировке UTF-8 (сохраните файл в UTF-8)"_s);
        if (p[i] == '\n') {
            ++line;
            column = 1;
        } else
            ++column;
        i += len;
    }
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString control_character_reason(QStringView text, qsizetype at)
{
    return u"в тексте управляющий символ %1, которого не бывает в тексте вопроса (уберите его из файла)"_s.arg(
        control_character_name(text[at].unicode()));
}

void refuse_control_characters(const QString& text, ExchangeFormat format)
{
    const qsizetype at = first_control_character(text);
    if (at < 0)
        return;
    const qsizetype line_start = text.lastIndexOf(u'\n', at) + 1;
    refuse_file(format, text.left(at).count(u'\n') + 1, at - line_start + 1, control_character_reason(text, at));
}

QString short_name(const QString& text)
{
    constexpr qsizetype longest = 60;
    const QString first = text.trimmed().section(u'\n', 0, 0).simplified();
    if (first.size() <= longest)
        return first;
    // The last space that leaves room for «…»; a first word longer than that is cut.
    qsizetype cut = first.lastIndexOf(u' ', longest - 1);
    // Without a space to cut at, 59 characters are kept, which makes 60 with the «…».
    if (cut <= 0)
        cut = longest - 1;
    return first.left(cut) + u'…';
}

QString question_kind(const QString& moodle_type)
{
    static const std::pair<QStringView, QStringView> kinds[] = {
        { u"multichoice", u"вопрос с выбором ответа" },
        { u"truefalse", u"вопрос «верно или неверно»" },
        { u"shortanswer", u"вопрос с вводом ответа" },
        { u"numerical", u"вопрос с вводом числа" },
        { u"essay", u"эссе" },
        { u"matching", u"вопрос на соответствие" },
        { u"randomsamatch", u"случайный вопрос на соответствие" },
        { u"description", u"описание (не вопрос)" },
        { u"multianswer", u"вопрос с пропусками в тексте" },
        { u"cloze", u"вопрос с пропусками в тексте" },
        { u"calculated", u"вычисляемый вопрос" },
        { u"calculatedsimple", u"вычисляемый вопрос" },
        { u"calculatedmulti", u"вычисляемый вопрос с выбором" },
        { u"ddwtos", u"перетаскивание слов в текст" },
        { u"gapselect", u"выбор пропущенных слов" },
        { u"ddimageortext", u"перетаскивание на картинку" },
        { u"ddmarker", u"отметки на картинке" },
        { u"ordering", u"вопрос на упорядочивание" },
        { u"random", u"случайный вопрос" },
    };
    // Case does not matter, so «MultiChoice» finds the same entry as «multichoice».
    for (const auto& [type, kind] : kinds)
        if (moodle_type.compare(type, Qt::CaseInsensitive) == 0)
            return kind.toString();
    return u"вопрос вида «%1»"_s.arg(moodle_type);
}

QString unexportable_reason(const Question& question)
{
    if (question.answers.empty())
        return u"у вопроса нет вариантов ответа"_s;
    // With three options only 0 to 2 pass. The size is cast to a signed type so that both sides of
    // the comparison are signed.
    if (question.correct < 0 || question.correct >= static_cast<std::int64_t>(question.answers.size()))
        return u"правильный ответ не выбран среди вариантов"_s;
    return {};
}

namespace {

// Whether `text` is what QByteArray::toBase64 gives for the bytes it decodes to:
// one line, padded, and no bits set beyond the last byte.
bool is_one_line_base64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return false;
    std::size_t data = text.size();
    // Strips two «=» at most; a third one stays in the data and goes through the alphabet check
    // below.
    while (data > 0 && text.size() - data < 2 && text[data - 1] == '=')
        --data;
    for (std::size_t i = 0; i < data; ++i)
        if (base64_value(text[i]) < 0)
            return false;
    const std::size_t pads = text.size() - data;
    if (pads == 0)
        return true;
    // One pad means 3 digits, 18 bits for 2 bytes, so the 2 low bits must be zero; two pads mean
    // 12 bits for 1 byte, so 4 must be. «TQ==» passes (Q is 16), while «TR==» (R is 17) does not,
    // though both stand for the byte «M».
    const int last = base64_value(text[data - 1]);
    return (last & (pads == 1 ? 0x03 : 0x0F)) == 0;
}

} // namespace

std::string checked_picture(std::string text)
{
    const QByteArray bytes = base64_decode(text);
    check_picture(bytes); // throws with the reason the editor would give
    // Encodes again only when the text differs in form, so a picture already in one line keeps its
    // text unchanged.
    if (!is_one_line_base64(text))
        text = bytes.toBase64().toStdString();
    return text;
}

void export_each(const Lab& lab, ExportResult& result, const std::function<QString(const Question&)>& refused,
    const std::function<void(int number, const Question&)>& write)
{
    for (std::size_t k = 0; k < lab.questions.size(); ++k) {
        const Question& q = lab.questions[k];
        // Counts the left-out questions too, so the number in a note is the question's place in
        // the test and not in the exported file.
        const int number = static_cast<int>(k + 1);
        if (const QString why = refused(q); !why.isEmpty()) {
            result.left_out.push_back({ number, why });
            continue;
        }
        // Runs only after `refused` has found nothing, so `write` may rely on what that check
        // ensures. The question is counted afterwards: one whose writing throws does not count as
        // exported.
        write(number, q);
        ++result.exported;
    }
}
