/*
 * Builds the form for one test's settings, fills it from the stored record and writes the typed
 * values back to the bank. The constructor only creates the fields; open_lab() gives them the
 * test's values and limits, and must run before save(), which reads the test through `lab`. Saving
 * goes from the boxes to a SettingsFields, through check_settings() to a TestSettings, and then
 * into the bank file. Only a successful save moves on to the list of tests; an error leaves this
 * page up.
 */
#include "teacher/lab_settings.h"

#include "storage/settings_labels.h"
#include "teacher/field_spin_box.h"
#include "teacher/settings_fields.h"
#include "teacher/teacher_panel.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/text_wrap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed width of the title label; open_lab() wraps the name to almost the same width.
constexpr int TITLE_WIDTH = 800;

FieldSpinBox* spin_box(
    QWidget* parent, const QString& name, int chars, const QString& zero_word = {}, const QString& unit = {})
{
    auto* box = new FieldSpinBox(parent, zero_word, unit);
    box->setObjectName(name);
    box->setMinimumWidth(chars_width(box, chars));
    return box;
}

QString label(settings_labels::Field field) { return QString::fromUtf8(settings_labels::LABELS[field]); }

// Caps a 64-bit value at the largest int, which is what the boxes take: 3000000000 becomes
// 2147483647. Only the upper end is limited, so callers pass values that are not below the int
// range.
int clamped(std::int64_t value)
{
    return static_cast<int>(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
}

} // namespace

LabSettings::LabSettings(Navigator* root)
    : QWidget(root->host())
    , root(root)
{
    PageColumn column(this);
    add_back_button(column, this, root, typeid(TeacherPanel));

    title = new QLabel(this);
    title->setObjectName(u"title"_s);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFixedWidth(TITLE_WIDTH);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column.add_row({ title }, 20, 20);

    auto* form = new QWidget(this);
    auto* fields = new QFormLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setLabelAlignment(Qt::AlignRight);
    fields->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

    // The box and its note share one widget so that the form treats them as a single field beside
    // one label.
    auto* count = new QWidget(form);
    auto* count_row = new QHBoxLayout(count);
    count_row->setContentsMargins(0, 0, 0, 0);
    count_box = spin_box(count, u"count_box"_s, 8, u"все"_s);
    count_row->addWidget(count_box);
    // A test shorter than the count asks all its questions: the teacher sees how many that is.
    count_note = new QLabel(count);
    count_note->setObjectName(u"count_note"_s);
    count_row->addSpacing(12);
    count_row->addWidget(count_note);
    fields->addRow(label(settings_labels::COUNT), count);

    auto* grades = new QWidget(form);
    auto* grades_row = new QHBoxLayout(grades);
    grades_row->setContentsMargins(0, 0, 0, 0);
    // Box i holds the lower boundary of grade i + 3: boxes 0, 1 and 2 are labelled 3, 4 and 5 and
    // named grade_3 to grade_5. save() and open_lab() use the same order for `grades`.
    for (std::size_t i = 0; i < grade_boxes.size(); ++i) {
        grades_row->addWidget(new QLabel(u"«%1» от"_s.arg(i + 3), grades));
        grade_boxes[i] = spin_box(grades, u"grade_%1"_s.arg(i + 3), 4, {}, u"%"_s);
        // These limits are the same for every test, so they are set once here, unlike those of the
        // count and the minutes.
        grade_boxes[i]->offer(0, 100);
        grades_row->addWidget(grade_boxes[i]);
        grades_row->addSpacing(12);
    }
    fields->addRow(label(settings_labels::GRADES), grades);

    shuffle_box = new QCheckBox(label(settings_labels::SHUFFLE), form);
    shuffle_box->setObjectName(u"shuffle_box"_s);
    fields->addRow(QString(), shuffle_box);

    minutes_box = spin_box(form, u"minutes_box"_s, 8, u"нет"_s, u"мин"_s);
    fields->addRow(label(settings_labels::MINUTES), minutes_box);

    review_box = new QComboBox(form);
    review_box->setObjectName(u"review_box"_s);
    // In the order of TestSettings::Review. The review lists every question asked,
    // the right ones too, and the names say so.
    review_box->addItems({ u"только долю и оценку"_s, u"все вопросы с отметками"_s,
        u"все вопросы с отметками и правильные ответы к ошибкам"_s });
    fields->addRow(label(settings_labels::REVIEW), review_box);
    column.add(form);

    auto button = [this](const QString& text, const QString& name) {
        auto* push = new QPushButton(text, this);
        push->setObjectName(name);
        fit_to_text(push);
        return push;
    };
    QPushButton* store = button(u"Сохранить"_s, u"save"_s);
    connect(store, &QPushButton::clicked, this, guard(this, [this] { save(); }));
    QPushButton* cancel = button(u"Отмена"_s, u"cancel"_s);
    // Nothing typed is kept in the record, so leaving needs no undoing; the next open_lab()
    // overwrites the fields.
    connect(cancel, &QPushButton::clicked, this, [root] { root->show<TeacherPanel>(); });
    column.add_row({ store, cancel }, 20);
    column.finish();
    focus_on_raise(this, [this] { return count_box; });
}

void LabSettings::open_lab(int index, std::shared_ptr<const Lab> lab)
{
    this->index = index;
    this->lab = std::move(lab);
    // The parameter `lab` hides the member and is empty after the move above, so everything below
    // reads this->lab.
    const TestSettings& stored = this->lab->settings;
    // Wrapped 2 pixels narrower than the label, so that the lines fit inside it.
    title->setText(wrap_anywhere(
        u"Настройки теста «%1»"_s.arg(QString::fromStdString(this->lab->name)), title->font(), TITLE_WIDTH - 2));

    const SettingsFields shown = fields_of(stored);
    // «все» below 1.
    count_box->offer(0, clamped(static_cast<std::int64_t>(this->lab->questions.size())));
    // The count comes from shown_count(), which also takes the number of questions, and not from
    // `shown` like the other fields.
    count_box->setValue(clamped(shown_count(this->lab->questions.size(), stored)));
    count_note->setText(u"вопросов в тесте: %1"_s.arg(this->lab->questions.size()));
    for (std::size_t i = 0; i < grade_boxes.size(); ++i)
        grade_boxes[i]->setValue(static_cast<int>(shown.grades[i]));
    shuffle_box->setChecked(shown.shuffle);
    // The upper limit depends on the stored settings, so it is renewed for each test before the
    // value is set.
    minutes_box->offer(0, clamped(most_minutes(stored)));
    minutes_box->setValue(clamped(shown.minutes));
    review_box->setCurrentIndex(shown.review);
}

void LabSettings::save()
{
    SettingsFields typed;
    typed.count = count_box->value();
    for (std::size_t i = 0; i < grade_boxes.size(); ++i)
        typed.grades[i] = grade_boxes[i]->value();
    typed.shuffle = shuffle_box->isChecked();
    typed.minutes = minutes_box->value();
    typed.review = review_box->currentIndex();
    // Checked before the bank is touched: a refused value throws here and neither the file nor the
    // list of tests changes. The test's size and its previous settings take part in the check.
    const TestSettings settings = check_settings(typed, lab->questions.size(), lab->settings);

    auto* panel = root->frame<TeacherPanel>();
    Edited edited;
    // On failure the panel reloads and the error leaves save(), so the lines below run only after
    // the bank has been written.
    store_or_show_file(
        [&] {
            edited = set_settings(root->bank_file(), ShownLab { index, lab->name }, settings);
        },
        [panel] { panel->show_file_quietly(); });
    panel->show_bank(std::move(edited.bank));
    // The row exists only once show_bank() has redrawn the list. edited.lab is used instead of
    // `index` because the test may have moved in the file since this page opened.
    panel->listbox->setCurrentRow(edited.lab, QItemSelectionModel::ClearAndSelect);
    root->show<TeacherPanel>();
}
