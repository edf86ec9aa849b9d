/*
 * Edits one chart label in place through a text box, a font button, an anchor list, an offset
 * slider and a check box. LoadLabel stores the label's address and copies its settings into the
 * controls; from then on each control's signal writes its own setting back to the label. Those
 * handlers do nothing while loading_ is set or before a label has been loaded. The label is not
 * owned here and must stay alive as long as the dialog can change it.
 */
#include "app/charttools/frmSetChartLabel.h"

#include <QCheckBox>
#include <QColor>
#include <QPalette>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "app/chart/modControl.h"
#include "app/charttools/ChartTools.h"
#include "app/core/modCommand.h"
#include "platform/chart/Chart.h"
#include "platform/chart/ChartPainter.h"
#include "platform/ui/ListControls.h"

frmSetChartLabel::frmSetChartLabel() : ChartDialog("frmSetChartLabel", "Set Chart Label...") {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Enter starts a new line of the text; it does not close the dialog.
    txtLabelText = new QPlainTextEdit(this);
    txtLabelText->setObjectName("txtLabelText");
    txtLabelText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves on to the next control instead of putting a tab character into the label text.
    txtLabelText->setTabChangesFocus(true);
    cmdSetFont = new QPushButton("Set Font...", this);
    cmdSetFont->setObjectName("cmdSetFont");
    cboAnchor = new ui::ComboBox(this);
    cboAnchor->setObjectName("cboAnchor");
    // The diagonal codes are sums of the plain ones: NorthEast is 16 + 1 = 17 and SouthWest is 32
    // + 2 = 34. Codes are kept as item data, so the order of the rows is free.
    const std::pair<const char*, int32_t> anchors[] = {{"North", 16},     {"South", 32},     {"East", 1},
                                                       {"West", 2},       {"NorthEast", 17}, {"NorthWest", 18},
                                                       {"SouthEast", 33}, {"SouthWest", 34}, {"Home", 0},
                                                       {"Best", 256}};
    for (const auto& [text, code] : anchors) {
        cboAnchor->AddItem(text);
        cboAnchor->setItemData(cboAnchor->NewIndex(), code);
    }
    sldOffset = new QSlider(Qt::Horizontal, this);
    sldOffset->setObjectName("sldOffset");
    sldOffset->setRange(0, 100);
    sldOffset->setTickInterval(10);
    sldOffset->setTickPosition(QSlider::TicksBelow);
    sldOffset->setPageStep(5);
    sldOffset->setSingleStep(1);
    chkIsConnected = new QCheckBox("Is Connected", this);
    chkIsConnected->setObjectName("chkIsConnected");
    form->addRow("Text:", txtLabelText);
    form->addRow("", cmdSetFont);
    form->addRow("Anchor:", cboAnchor);
    form->addRow("Offset:", sldOffset);
    form->addRow("", chkIsConnected);
    layout->addLayout(form);
    AddButtons(layout);

    // textChanged also fires when code replaces the text, so the handler tests loading_ as well as
    // label_. The three handlers below follow the same pattern.
    connect(txtLabelText, &QPlainTextEdit::textChanged, this, [this] {
        modCommand::Run("frmSetChartLabel.txtLabelText_Change", [this] {
            if (!loading_ && label_) label_->SetText(Text());
        });
    });
    connect(cboAnchor, &ui::ComboBox::Click, this, [this] {
        modCommand::Run("frmSetChartLabel.cboAnchor_Click", [this] {
            if (!loading_ && label_) label_->SetAnchor(Anchor());
        });
    });
    connect(sldOffset, &QSlider::valueChanged, this, [this] {
        modCommand::Run("frmSetChartLabel.sldOffset_Scroll", [this] {
            if (!loading_ && label_) label_->SetOffset(Offset());
        });
    });
    connect(chkIsConnected, &QCheckBox::toggled, this, [this] {
        modCommand::Run("frmSetChartLabel.chkIsConnected_Click", [this] {
            if (!loading_ && label_) label_->SetIsConnected(IsConnected());
        });
    });
    connect(cmdSetFont, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmSetChartLabel.cmdSetFont_Click", [this] { cmdSetFont_Click(); }); });
}

void frmSetChartLabel::LoadLabel(chart::ChartLabel& label) {
    cancelled_ = true;
    label_ = &label;
    // label_ is already set here, so without the guard each setter would write straight back
    // through its signal. A label offset of 150 moves the slider to 100; the guard keeps that 100
    // out of the label.
    charttools::Guarded(loading_, [&] {
        Text(label.Text());
        DisplayFont(label.Font());
        Anchor(label.Anchor());
        Offset(label.Offset());
        IsConnected(label.IsConnected());
    });
}

void frmSetChartLabel::ShowSetChartLabel(chart::ChartLabel& label) {
    LoadLabel(label);
    Show(1);
}

std::string frmSetChartLabel::Text() const { return txtLabelText->toPlainText().toStdString(); }
void frmSetChartLabel::Text(const std::string& value) { txtLabelText->setPlainText(QString::fromStdString(value)); }

// Keeps the font in font_ as well as showing it in the text box, since cmdSetFont_Click starts the
// font prompt from font_ and later hands font_ to the label.
void frmSetChartLabel::DisplayFont(const ui::FontSpec& font) {
    font_ = font;
    txtLabelText->setFont(chart::ToQFont(font));
}

int32_t frmSetChartLabel::Anchor() const { return modControl::SelectedItemData(*cboAnchor); }
void frmSetChartLabel::Anchor(int32_t value) { cboAnchor->setListIndex(modControl::FindItemData(*cboAnchor, value)); }
int32_t frmSetChartLabel::Offset() const { return sldOffset->value(); }
// The limits repeat the slider's range from the constructor; change both together.
void frmSetChartLabel::Offset(int32_t value) { sldOffset->setValue(std::clamp(value, 0, 100)); }
bool frmSetChartLabel::IsConnected() const { return chkIsConnected->isChecked(); }
void frmSetChartLabel::IsConnected(bool value) { chkIsConnected->setChecked(value); }

void frmSetChartLabel::cmdSetFont_Click() {
    ui::FontRequest request;
    request.title = "Set Font...";
    request.font = font_;
    request.offerColor = true;
    const QColor text = txtLabelText->palette().color(QPalette::Text);
    // Packs the text box's colour with red in the lowest byte, the layout unpacked again below.
    // Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
    request.color = static_cast<uint32_t>(text.red()) | (static_cast<uint32_t>(text.green()) << 8) |
                    (static_cast<uint32_t>(text.blue()) << 16);
    // Leaving the prompt without a choice returns before anything is touched, so font, colour and
    // label stay as they were.
    if (!ui::prompts().FontDialog(request)) return;
    DisplayFont(request.font);
    QPalette palette = txtLabelText->palette();
    palette.setColor(QPalette::Text, QColor(request.color & 0xFF, (request.color >> 8) & 0xFF,
                                            (request.color >> 16) & 0xFF));
    txtLabelText->setPalette(palette);
    // DisplayFont has already stored the chosen font in font_, so this must come after it. The
    // null test covers a click before any label has been loaded.
    if (label_) label_->SetFont(font_);
}
