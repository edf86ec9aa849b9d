/*
 * Runs a modal dialog that edits copies of the filter rules and writes them back to the settings
 * on OK. Two structures run side by side: rules_ holds the rules in display order, keyed by a
 * control index, and rows_ maps the same index to that rule's controls. A choice travels down a
 * row: picking a property stores it and rebuilds the operations, whose selection stores the
 * operation and rebuilds the value editor. The settingUp_ flag mutes these handlers while code,
 * not the user, fills the lists.
 */
#include "app/chart/KeyIcons.h"
#include "app/shell/frmSetFilterRules.h"
#include "platform/ui/QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsFilterRule.h"
#include "app/model/modFilterRules.h"
#include "app/model/modLoadshape.h"
#include "app/document/modMain.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/QtDate.h"
#include "platform/ui/Twips.h"

namespace {

using ui::qs;

using ui::trimmed;

// A flag bit within a property's value kind that calls for the drop-down editor. It has to be
// masked off before kinds are compared.
constexpr int32_t kPick = modLoadshape::kindPickList;

}  // namespace

frmSetFilterRules::frmSetFilterRules() {
    setObjectName("frmSetFilterRules");
    setCaption("Set Filter Rules...");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    chkFilterMatch = new QCheckBox("Match", this);
    chkFilterMatch->setObjectName("chkFilterMatch");
    chkFilterMatch->setChecked(true);
    cboFilterMethod = new ui::ComboBox(this);
    cboFilterMethod->setObjectName("cboFilterMethod");
    cboFilterMethod->AddItem("all");
    cboFilterMethod->setItemData(cboFilterMethod->NewIndex(), 0);
    cboFilterMethod->AddItem("any");
    cboFilterMethod->setItemData(cboFilterMethod->NewIndex(), 1);
    top->addWidget(chkFilterMatch);
    top->addWidget(cboFilterMethod);
    top->addWidget(new QLabel("of the following rules:", this));
    top->addStretch();
    layout->addLayout(top);

    picRules = new QWidget(this);
    picRules->setObjectName("picRules");
    layout->addWidget(picRules);

    auto* limit = new QHBoxLayout;
    chkFilterLimit = new QCheckBox("Limit to", this);
    chkFilterLimit->setObjectName("chkFilterLimit");
    // This read-only box displays the number, while the spin box below holds it and is kept 20
    // pixels wide for its arrows. Both start at 25, as the signal that copies one to the other is
    // connected later.
    txtFilterLimitValue = new QLineEdit("25", this);
    txtFilterLimitValue->setObjectName("txtFilterLimitValue");
    txtFilterLimitValue->setReadOnly(true);
    txtFilterLimitValue->setMaximumWidth(50);
    updnFilterLimitValue = new QSpinBox(this);
    updnFilterLimitValue->setObjectName("updnFilterLimitValue");
    updnFilterLimitValue->setRange(1, 100);
    updnFilterLimitValue->setValue(25);
    updnFilterLimitValue->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    updnFilterLimitValue->setMaximumWidth(20);
    cboFilterLimitMethod = new ui::ComboBox(this);
    cboFilterLimitMethod->setObjectName("cboFilterLimitMethod");
    // An entry's index is the code stored as FilterLimitMethod, so "longest date range" is 3.
    // Reordering entries would change what stored codes select; a new one belongs at the end, with
    // the loop's 8 raised.
    const char* methods[] = {"random",          "earliest start date", "latest end date",   "longest date range",
                             "highest peak demand", "lowest peak demand", "highest total usage", "lowest total usage"};
    for (int i = 0; i < 8; ++i) {
        cboFilterLimitMethod->AddItem(methods[i]);
        cboFilterLimitMethod->setItemData(cboFilterLimitMethod->NewIndex(), i);
    }
    limit->addWidget(chkFilterLimit);
    limit->addWidget(txtFilterLimitValue);
    limit->addWidget(updnFilterLimitValue);
    limit->addWidget(new QLabel("profiles selected by", this));
    limit->addWidget(cboFilterLimitMethod);
    limit->addStretch();
    layout->addLayout(limit);

    chkFilterUpdate = new QCheckBox("Live updating", this);
    chkFilterUpdate->setObjectName("chkFilterUpdate");
    layout->addWidget(chkFilterUpdate);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    auto limitEnabled = [this] {
        bool on = chkFilterLimit->isChecked();
        txtFilterLimitValue->setEnabled(on);
        updnFilterLimitValue->setEnabled(on);
        cboFilterLimitMethod->setEnabled(on);
    };
    connect(chkFilterMatch, &QCheckBox::toggled, this,
            [this](bool on) { cboFilterMethod->setEnabled(on); });
    connect(chkFilterLimit, &QCheckBox::toggled, this, limitEnabled);
    connect(updnFilterLimitValue, &QSpinBox::valueChanged, this,
            [this](int v) { txtFilterLimitValue->setText(QString::number(v)); });
    // A value editor stores its text when editing finishes, which may not have happened when OK is
    // triggered. validateFocused() stores the pending text before Hide() lets ShowFilterRules
    // return.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        validateFocused();
        cancelled_ = false;
        Hide();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        cancelled_ = true;
        Hide();
    });
    // toggled is emitted on a change, and the limit box starts unchecked without one, so the
    // dependent controls are disabled here.
    limitEnabled();
    ArrangeRules();
}

// ---- properties

bool frmSetFilterRules::FilterMatch() const { return chkFilterMatch->isChecked(); }
// Sets the enabled state itself, since toggled isn't emitted when the box already has this value.
void frmSetFilterRules::setFilterMatch(bool value) {
    chkFilterMatch->setChecked(value);
    cboFilterMethod->setEnabled(value);
}

// No selection reads as 0, the code for "all"; setFilterMethod leaves that state when given an
// unknown code.
int32_t frmSetFilterRules::FilterMethod() const {
    int i = cboFilterMethod->ListIndex();
    return i < 0 ? 0 : cboFilterMethod->ItemData(i);
}
void frmSetFilterRules::setFilterMethod(int32_t value) {
    int found = -1;
    for (int i = 0; i < cboFilterMethod->ListCount(); ++i)
        if (cboFilterMethod->ItemData(i) == value) found = i;
    cboFilterMethod->setListIndex(found);
}

// Copies property, operation and value into fresh rule objects, so Cancel leaves the settings'
// rules untouched. Rows are appended to those the dialog already holds, so call it once on a newly
// loaded form.
void frmSetFilterRules::setFilterRules(const CollectionRef& rules) {
    if (!rules) return;
    for (const auto& e : *rules) {
        auto given = e.value.As<clsFilterRule>();
        if (!given) continue;
        auto copy = std::make_shared<clsFilterRule>();
        copy->LoadshapeProperty(given->LoadshapeProperty());
        copy->Operation = given->Operation;
        copy->ComparisonValue(given->ComparisonValue());
        AddRule(copy, 0);
    }
}

bool frmSetFilterRules::FilterLimit() const { return chkFilterLimit->isChecked(); }
void frmSetFilterRules::setFilterLimit(bool value) { chkFilterLimit->setChecked(value); }

int32_t frmSetFilterRules::FilterLimitValue() const { return updnFilterLimitValue->value(); }
// Out-of-range values are pulled in: 0 becomes 1 and 250 becomes 100. The text is written here as
// well because setValue emits no signal when the number stays the same.
void frmSetFilterRules::setFilterLimitValue(int32_t value) {
    updnFilterLimitValue->setValue(std::clamp(value, 1, 100));
    txtFilterLimitValue->setText(QString::number(updnFilterLimitValue->value()));
}

int32_t frmSetFilterRules::FilterLimitMethod() const {
    int i = cboFilterLimitMethod->ListIndex();
    return i < 0 ? 0 : cboFilterLimitMethod->ItemData(i);
}
void frmSetFilterRules::setFilterLimitMethod(int32_t value) {
    int found = -1;
    for (int i = 0; i < cboFilterLimitMethod->ListCount(); ++i)
        if (cboFilterLimitMethod->ItemData(i) == value) found = i;
    cboFilterLimitMethod->setListIndex(found);
}

bool frmSetFilterRules::FilterUpdate() const { return chkFilterUpdate->isChecked(); }
void frmSetFilterRules::setFilterUpdate(bool value) { chkFilterUpdate->setChecked(value); }

// The add buttons sit on the rule rows, so an empty rule list would leave no way to create the
// first rule.
void frmSetFilterRules::ShowFilterRules() {
    modCommand::Run("frmSetFilterRules", [&] {
        if (rules_->Count() == 0) AddRule(std::make_shared<clsFilterRule>(), 0);
        Show(1);
    });
}

// ---- rows

std::shared_ptr<clsFilterRule> frmSetFilterRules::ruleOf(int index) const {
    // The index goes in as a string key; a number would be taken as a 1-based position, as in
    // RowAt. The two differ once rows are inserted or removed: a rule's position shifts, its
    // control index stays.
    return rules_->Item(std::to_string(index)).As<clsFilterRule>();
}

long frmSetFilterRules::positionOf(int index) const { return rules_->IndexOfKey(std::to_string(index)); }

const frmSetFilterRules::Row& frmSetFilterRules::RowAt(long position) const {
    auto rule = rules_->Item(position).As<clsFilterRule>();
    return rows_.at(rule->ControlIndex);
}

// Creates the entry in rules_ and the controls in rows_ under one new index. The parameter after
// is the 1-based position to insert behind, with 0 meaning append. With rules 1, 2 and 3, after =
// 1 gives the new rule index 4 and the display order 1, 4, 2, 3.
void frmSetFilterRules::AddRule(const std::shared_ptr<clsFilterRule>& rule, long after) {
    // One above the highest index in use, so it can't clash with a live row. An index comes back
    // once the highest row is gone: after row 3 of 3 is removed, the next is 3 again.
    const int i = rows_.empty() ? 1 : rows_.rbegin()->first + 1;
    if (after != 0)
        rules_->Add(Variant(rule), std::to_string(i), 0, after);
    else
        rules_->Add(Variant(rule), std::to_string(i));
    rule->ControlIndex = static_cast<int16_t>(i);

    Row r;
    const QString n = QString::number(i);
    r.picRule = new QWidget(picRules);
    r.picRule->setObjectName("picRule(" + n + ")");
    r.cboProperty = new ui::ComboBox(r.picRule);
    r.cboProperty->setObjectName("cboProperty(" + n + ")");
    r.cboProperty->setSorted(true);
    r.cboOperation = new ui::ComboBox(r.picRule);
    r.cboOperation->setObjectName("cboOperation(" + n + ")");
    r.txtComparisonValue = new QLineEdit(r.picRule);
    r.txtComparisonValue->setObjectName("txtComparisonValue(" + n + ")");
    r.cboComparisonValue = new ui::ComboBox(r.picRule, true);
    r.cboComparisonValue->setObjectName("cboComparisonValue(" + n + ")");
    r.dtpComparisonValue = new QDateTimeEdit(r.picRule);
    r.dtpComparisonValue->setObjectName("dtpComparisonValue(" + n + ")");
    r.dtpComparisonValue->setDisplayFormat("MMM d, yyyy hh:mm:ssAP");
    r.cmdAdd = new QPushButton("+", r.picRule);
    r.cmdAdd->setObjectName("cmdAdd(" + n + ")");
    r.cmdRemove = new QPushButton("-", r.picRule);
    r.cmdRemove->setObjectName("cmdRemove(" + n + ")");
    keyicons::ShowPicture(*r.cmdAdd, "ADD");
    keyicons::ShowPicture(*r.cmdRemove, "REMOVE");
    // Positions are in twips. The three value editors share one spot, and BindComparisonValue
    // shows at most one of them.
    ui::Move(*r.cboProperty, 0, 0, 1695, 315);
    ui::Move(*r.cboOperation, 1740, 0, 1935, 315);
    ui::Move(*r.txtComparisonValue, 3720, 0, 3015, 315);
    ui::Move(*r.cboComparisonValue, 3720, 0, 3015, 315);
    ui::Move(*r.dtpComparisonValue, 3720, 0, 3015, 315);
    ui::Move(*r.cmdAdd, 6780, 0, 315, 315);
    ui::Move(*r.cmdRemove, 7140, 0, 315, 315);
    ui::Move(*r.picRule, 0, 0, 7500, 315);
    r.txtComparisonValue->hide();
    r.cboComparisonValue->hide();
    r.dtpComparisonValue->hide();
    r.picRule->show();
    // ArrangeRules looks up a row for each rule in rules_, so the row must be registered before
    // that call.
    rows_[i] = r;

    connect(r.cboProperty, &ui::ComboBox::Click, this, [this, i] { cboProperty_Click(i); });
    connect(r.cboOperation, &ui::ComboBox::Click, this, [this, i] { cboOperation_Click(i); });
    connect(r.txtComparisonValue, &QLineEdit::editingFinished, this, [this, i] { txtComparisonValue_Validate(i); });
    if (QLineEdit* le = r.cboComparisonValue->lineEdit())
        connect(le, &QLineEdit::editingFinished, this, [this, i] { cboComparisonValue_Validate(i); });
    connect(r.dtpComparisonValue, &QDateTimeEdit::editingFinished, this, [this, i] { dtpComparisonValue_Validate(i); });
    connect(r.cmdAdd, &QPushButton::clicked, this, [this, i] { cmdAdd_Click(i); });
    connect(r.cmdRemove, &QPushButton::clicked, this, [this, i] { cmdRemove_Click(i); });

    ArrangeRules();
    // The handlers are connected by now. Without the flag, selecting the operation would store it
    // back into the rule and bind the value editor a second time.
    settingUp_ = true;
    BindProperty(i);
    BindOperation(i);
    BindComparisonValue(i);
    settingUp_ = false;
}

// Derives row positions and heights from the rule count, so it must follow a change to rules_. For
// three rules the row tops are 60, 420 and 780 twips, the panel is 60 + 1080 = 1140 high and the
// window 2280 + 1080 = 3360.
void frmSetFilterRules::ArrangeRules() {
    const long n = rules_->Count();
    heightTwips_ = 2280 + 360.0 * static_cast<double>(n);
    picRules->setFixedHeight(ui::PixelsFromTwips(60 + 360.0 * static_cast<double>(n)));
    picRules->setMinimumWidth(ui::PixelsFromTwips(7500));
    for (long k = 1; k <= n; ++k) {
        const Row& r = rows_.at(rules_->Item(k).As<clsFilterRule>()->ControlIndex);
        ui::Move(*r.picRule, 0, 60 + 360.0 * static_cast<double>(k - 1), 7500, 315);
        // Keeps the last remaining rule from being removed; cmdRemove_Click checks the count
        // again.
        r.cmdRemove->setEnabled(n > 1);
    }
    resize(width(), ui::PixelsFromTwips(heightTwips_));
    adjustSize();
}

void frmSetFilterRules::RemoveRule(long position) {
    auto rule = rules_->Item(position).As<clsFilterRule>();
    const int i = rule->ControlIndex;
    rules_->Remove(position);
    auto it = rows_.find(i);
    if (it != rows_.end()) {
        it->second.picRule->hide();
        // Removal starts from a click on a button inside this widget, so deleting it at once would
        // destroy the sender while its signal is still being delivered.
        it->second.picRule->deleteLater();
        rows_.erase(it);
    }
    ArrangeRules();
}

// Refills the property list and selects the rule's property by its id. The list is sorted, so an
// entry's place says nothing about its id; NewIndex() tells where the entry just added landed.
void frmSetFilterRules::BindProperty(int index) {
    const Row& r = rows_.at(index);
    auto rule = ruleOf(index);
    const bool wasSettingUp = settingUp_;
    settingUp_ = true;
    r.cboProperty->Clear();
    const CollectionRef ids = modLoadshape::GetPropertyIDs(true);
    for (const auto& e : *ids) {
        int32_t id = e.value.ToInt32();
        r.cboProperty->AddItem(modLoadshape::PropertyName(id, false));
        r.cboProperty->setItemData(r.cboProperty->NewIndex(), id);
    }
    int found = -1;
    for (int k = 0; k < r.cboProperty->ListCount(); ++k)
        if (r.cboProperty->ItemData(k) == rule->LoadshapeProperty()) found = k;
    r.cboProperty->setListIndex(found);
    // Restored rather than cleared: AddRule calls this with the flag on and needs it on for the
    // next two bindings.
    settingUp_ = wasSettingUp;
}

// Offers the operations that fit the property's kind and selects the rule's current one. Codes are
// shared between the wordings, so changing from a numeric property to one of kind 7 keeps code 2
// and turns "is greater than" into "is after". A code the new list lacks, such as 10 for a numeric
// property, falls back to the first entry.
void frmSetFilterRules::BindOperation(int index) {
    const Row& r = rows_.at(index);
    auto rule = ruleOf(index);
    const int32_t kind = modLoadshape::PropertyValueKind(rule->LoadshapeProperty()) & ~kPick;
    struct Op {
        const char* text;
        int32_t code;
    };
    std::vector<Op> ops;
    if (kind >= 2 && kind <= 5)
        ops = {{"equals", 0}, {"does not equal", 1}, {"is greater than", 2}, {"is greater than or equal to", 3},
               {"is less than", 4}, {"is less than or equal to", 5}};
    else if (kind == 7)
        ops = {{"is equal to", 0}, {"is not equal to", 1}, {"is after", 2}, {"is after or equal to", 3},
               {"is before", 4}, {"is before or equal to", 5}};
    else if (kind == 8)
        ops = {{"is", 0}, {"is not", 1}, {"begins with", 6}, {"does not begin with", 7}, {"ends with", 8},
               {"does not end with", 9}, {"contains", 10}, {"does not contain", 11}, {"is like", 12}};
    else if (kind == 11)
        ops = {{"is true", 13}, {"is false", 14}};
    else
        ops = {{"is", 0}, {"is not", 1}, {"is like", 12}};
    {
        const bool wasSettingUp = settingUp_;
        settingUp_ = true;
        r.cboOperation->Clear();
        for (const Op& op : ops) {
            r.cboOperation->AddItem(op.text);
            r.cboOperation->setItemData(r.cboOperation->NewIndex(), op.code);
        }
        settingUp_ = wasSettingUp;
    }
    int found = 0;
    for (int k = 0; k < r.cboOperation->ListCount(); ++k)
        if (r.cboOperation->ItemData(k) == rule->Operation) {
            found = k;
            break;
        }
    // Outside row set-up the selection raises the list's Click, which stores the code.
    r.cboOperation->setListIndex(-1);
    // Passing through -1 makes this a change even if the entry was already current.
    // cboOperation_Click ignores the -1 step, then stores the code and rebinds the value editor,
    // so cboProperty_Click needs no call for that.
    r.cboOperation->setListIndex(found);
}

// Chooses an editor by the property's kind and pick flag and fills it. Hiding the three first
// keeps a change of property from leaving two visible on the same spot. The order of the branches
// matters: the text box for an empty list is a fallback that numbers and dates must not reach.
void frmSetFilterRules::BindComparisonValue(int index) {
    const Row& r = rows_.at(index);
    auto rule = ruleOf(index);
    const int32_t id = rule->LoadshapeProperty();
    const int32_t full = modLoadshape::PropertyValueKind(id);
    const bool pick = (full & kPick) != 0;
    const int32_t kind = full & ~kPick;
    const Variant& value = rule->ComparisonValue();
    const bool wasSettingUp = settingUp_;
    settingUp_ = true;
    modLoadshapeControls::FillPropertyValueList(*r.cboComparisonValue, id);
    r.txtComparisonValue->hide();
    r.cboComparisonValue->hide();
    r.dtpComparisonValue->hide();
    auto selectByData = [&](int32_t data) {
        int found = -1;
        for (int k = 0; k < r.cboComparisonValue->ListCount(); ++k)
            if (r.cboComparisonValue->ItemData(k) == data) found = k;
        r.cboComparisonValue->setListIndex(found);
    };
    auto selectByText = [&](const std::string& text) {
        int found = -1;
        for (int k = 0; k < r.cboComparisonValue->ListCount(); ++k)
            if (r.cboComparisonValue->List(k) == text) found = k;
        r.cboComparisonValue->setListIndex(found);
        if (found < 0) r.cboComparisonValue->setText("");
    };
    // Null and values that can't be turned into text give an empty string, so such a value blanks
    // the editor instead of raising an error.
    auto text = [&] {
        try {
            return value.IsNull() ? std::string() : value.ToString();
        } catch (const RuntimeError&) {
            return std::string();
        }
    };
    auto selectWhole = [&] {
        // A stored entry text (as the list writes it) is shown by its text.
        double d = 0;
        // A number, or a string that parses as one such as "3", is taken as an entry's code and
        // matched against item data. Other strings, and values that fail to convert to an integer,
        // are matched by text.
        if (!value.IsString() || ParseNumber(value.RawString(), d)) {
            try {
                selectByData(value.ToInt32());
                return;
            } catch (const RuntimeError&) {
            }
        }
        selectByText(text());
    };
    auto numberText = [&](int32_t digits) {
        try {
            return modFormatting::FormatNumberText(Variant(value.ToDouble()), digits);
        } catch (const RuntimeError&) {
            return text();
        }
    };
    if ((kind == 2 || kind == 3) && pick) {
        r.cboComparisonValue->show();
        selectWhole();
    } else if (kind == 2 || kind == 3) {
        r.txtComparisonValue->setText(qs(numberText(0)));
        r.txtComparisonValue->show();
    } else if (kind == 4 || kind == 5) {
        r.txtComparisonValue->setText(qs(numberText(analysisSettings().DisplayDigits)));
        r.txtComparisonValue->show();
    } else if (kind == 7) {
        r.dtpComparisonValue->setDateTime(ui::ToQDateTime(std::floor(oledate::Now())));
        r.dtpComparisonValue->show();
    } else if (kind == 11) {
        // The operation alone states the condition.
    } else if (!pick && r.cboComparisonValue->ListCount() == 0) {
        r.txtComparisonValue->setText(QString::fromStdString(text()).trimmed());
        r.txtComparisonValue->show();
    } else if (pick && kind == 36) {
        r.cboComparisonValue->show();
        selectWhole();
    } else if (pick) {
        r.cboComparisonValue->show();
        selectByText(text());
    } else {
        r.cboComparisonValue->show();
        r.cboComparisonValue->setListIndex(-1);
        r.cboComparisonValue->setText("");
    }
    settingUp_ = wasSettingUp;
}

// ---- events

void frmSetFilterRules::cboProperty_Click(int index) {
    // A selection made by a Bind method reflects the rule and isn't a new choice, so it must not
    // be stored.
    if (settingUp_) return;
    const Row& r = rows_.at(index);
    if (r.cboProperty->ListIndex() < 0) return;
    ruleOf(index)->LoadshapeProperty(r.cboProperty->ItemData(r.cboProperty->ListIndex()));
    BindOperation(index);
}

void frmSetFilterRules::cboOperation_Click(int index) {
    if (settingUp_) return;
    const Row& r = rows_.at(index);
    if (r.cboOperation->ListIndex() < 0) return;
    ruleOf(index)->Operation = r.cboOperation->ItemData(r.cboOperation->ListIndex());
    BindComparisonValue(index);
}

void frmSetFilterRules::txtComparisonValue_Validate(int index) {
    // The row check covers a signal that arrives after RemoveRule has dropped the row, when ruleOf
    // would have no rule to find.
    if (settingUp_ || !rows_.count(index)) return;
    ruleOf(index)->ComparisonValue(Variant(trimmed(rows_.at(index).txtComparisonValue->text())));
}

void frmSetFilterRules::cboComparisonValue_Validate(int index) {
    if (settingUp_ || !rows_.count(index)) return;
    ruleOf(index)->ComparisonValue(Variant(QString::fromStdString(rows_.at(index).cboComparisonValue->Text()).trimmed().toStdString()));
}

void frmSetFilterRules::dtpComparisonValue_Validate(int index) {
    if (settingUp_ || !rows_.count(index)) return;
    ruleOf(index)->ComparisonValue(Variant::Date(ui::FromQDateTime(rows_.at(index).dtpComparisonValue->dateTime())));
}

void frmSetFilterRules::cmdAdd_Click(int index) {
    const long position = positionOf(index);
    auto rule = std::make_shared<clsFilterRule>();
    AddRule(rule, position);
    rows_.at(rule->ControlIndex).cboProperty->setFocus();
}

void frmSetFilterRules::cmdRemove_Click(int index) {
    if (rules_->Count() <= 1) return;
    long position = positionOf(index);
    RemoveRule(position);
    // Focus goes to the rule that moved up into the gap, or to the new last one: removing position
    // 3 of 3 gives min(3, 2) = 2, removing 1 of 3 gives 1. The check at the top leaves at least
    // one rule, so the position is valid.
    long focus = std::min(position, rules_->Count());
    RowAt(focus).cboProperty->setFocus();
}

// Stores the text of the value editor that has the focus. The focus may sit on an inner line edit
// of the combo box or date field, so those are tested too.
void frmSetFilterRules::validateFocused() {
    QWidget* f = QApplication::focusWidget();
    if (!f) return;
    for (const auto& [i, r] : rows_) {
        if (f == r.txtComparisonValue) txtComparisonValue_Validate(i);
        if (f == r.cboComparisonValue || (r.cboComparisonValue->lineEdit() && f == r.cboComparisonValue->lineEdit()))
            cboComparisonValue_Validate(i);
        if (f == r.dtpComparisonValue || r.dtpComparisonValue->isAncestorOf(f)) dtpComparisonValue_Validate(i);
    }
}

void frmSetFilterRules::Form_QueryUnload(bool& cancel, int unloadMode) {
    // The close box counts as Cancel; the caller unloads the dialog.
    if (unloadMode == ui::unloadmode::FormControlMenu) {
        // Refusing the unload keeps the object alive: SetFilterRules still has to read
        // Cancelled().
        cancel = true;
        cancelled_ = true;
        Hide();
    }
}

// Fills the dialog from the shared settings, waits in ShowFilterRules until it is hidden, and
// writes back unless it was cancelled. The results must be read before Unload. The rules pass over
// as a shared pointer and so outlive the dialog.
void frmSetFilterRules::SetFilterRules() {
    AnalysisSettings& s = analysisSettings();
    auto* dlg = ui::Load<frmSetFilterRules>();
    dlg->setFilterMatch(s.FilterMatch);
    dlg->setFilterMethod(s.FilterMethod);
    dlg->setFilterRules(s.FilterRules);
    dlg->setFilterLimit(s.FilterLimit);
    dlg->setFilterLimitValue(s.FilterLimitValue);
    dlg->setFilterLimitMethod(s.FilterLimitMethod);
    dlg->setFilterUpdate(s.FilterUpdate);
    dlg->ShowFilterRules();
    if (!dlg->Cancelled()) {
        s.FilterMatch = dlg->FilterMatch();
        s.FilterMethod = dlg->FilterMethod();
        s.FilterRules = dlg->FilterRules();
        s.FilterLimit = dlg->FilterLimit();
        s.FilterLimitValue = dlg->FilterLimitValue();
        s.FilterLimitMethod = dlg->FilterLimitMethod();
        s.FilterUpdate = dlg->FilterUpdate();
        ProfileDocument& d = modMain::Document();
        // With filtering off the new rules are just stored. With it on they are applied at once,
        // and the broadcast comes after so that the display shows the new state.
        if (d.FilterProfiles) {
            auto all = d.Profiles.ToCollection();
            modFilterRules::ApplyFilterRules(*all);
            modMain::BroadcastUpdateDisplay(d.Profiles, nullptr);
        }
    }
    ui::Unload(dlg);
}
