// The "Text" dialog of the layout diagram.
#include "displays/CDlg_NetLayoutText.h"

#include <cstdlib>

#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "displays/LayoutElement.h"

// m_Font starts as the dialog's own font so that the font dialog has something to open with.
// m_HasFont stays false until a font is loaded or chosen, which keeps Store from writing this
// starting font into an element.
CDlg_NetLayoutText::CDlg_NetLayoutText(QWidget* parent) : QDialog(parent), m_Font(font())
{
    setWindowTitle(QStringLiteral("Text"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter text:"), this));
    auto* row = new QHBoxLayout;
    m_TextEdit = new QLineEdit(this);
    m_TextEdit->setObjectName(QStringLiteral("text"));
    row->addWidget(m_TextEdit, 1);
    m_FontButton = new QPushButton(QStringLiteral("Font"), this);
    // Without this, Enter in the text field could press "Font" in place of OK.
    m_FontButton->setAutoDefault(false);
    row->addWidget(m_FontButton);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_FontButton, &QPushButton::clicked, this, &CDlg_NetLayoutText::ChooseFont);
    layout->addWidget(buttons);
    m_TextEdit->setFocus();
}

QFont CDlg_NetLayoutText::FontOf(const LayoutElement& element)
{
    QFont font(QString::fromStdString(element.m_FontName));
    // A stored height may carry the sign of a character height.
    const int height = std::abs(element.m_FontSize);
    // setPixelSize needs a size above 0, so a stored 0 keeps the default size; a stored -16 and a
    // stored 16 both give 16 pixels.
    if (height > 0)
        font.setPixelSize(height);
    // QFont takes weights from 1 to 1000. Anything else, such as 0, leaves the normal weight.
    if (element.m_FontWeight >= 1 && element.m_FontWeight <= 1000)
        font.setWeight(static_cast<QFont::Weight>(element.m_FontWeight));
    font.setItalic(element.m_FontItalic != 0);
    return font;
}

void CDlg_NetLayoutText::SetChosenFont(const QFont& font)
{
    m_Font = font;
    m_HasFont = true;
}

void CDlg_NetLayoutText::Load(const LayoutElement& element)
{
    m_TextEdit->setText(QString::fromStdString(element.m_Text));
    // An element without a font name leaves the kept font and m_HasFont as they are.
    if (!element.m_FontName.empty())
        SetChosenFont(FontOf(element));
}

bool CDlg_NetLayoutText::Store(LayoutElement& element) const
{
    const QString text = m_TextEdit->text();
    // Checked before anything is written, so a refused text leaves no half-changed element. Blanks
    // count as text.
    if (text.isEmpty())
        return false;
    element.m_Text = text.toStdString();
    // Without a kept font the element's font fields stay untouched. A font sized in points reports
    // a pixel size of -1, and QFontInfo then supplies the resolved one; a height loaded as -16 is
    // stored as 16.
    if (m_HasFont) {
        element.m_FontName = m_Font.family().toStdString();
        // The height in pixels, as the diagram draws it.
        element.m_FontSize = m_Font.pixelSize() > 0 ? m_Font.pixelSize() : QFontInfo(m_Font).pixelSize();
        element.m_FontWeight = m_Font.weight();
        element.m_FontItalic = m_Font.italic() ? 1 : 0;
    }
    return true;
}

bool CDlg_NetLayoutText::Edit(LayoutElement& element)
{
    Load(element);
    // Load only reads the element, so cancelling needs no undo.
    if (exec() != QDialog::Accepted)
        return false;
    return Store(element);
}

void CDlg_NetLayoutText::ChooseFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_Font, this);
    // On cancel, getFont returns the font it was given. Taking that over would set m_HasFont and
    // make Store write a font nobody chose.
    if (ok)
        SetChosenFont(chosen);
}
