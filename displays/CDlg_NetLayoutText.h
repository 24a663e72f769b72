// CDlg_NetLayoutText: the "Text" dialog of the layout diagram: the text of
// an annotation or the label of a box, and the font it is drawn in.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QFont>

struct LayoutElement;
class QLineEdit;
class QPushButton;

class CDlg_NetLayoutText : public QDialog {
    Q_OBJECT
public:
    explicit CDlg_NetLayoutText(QWidget* parent = nullptr);

    // Starts with the element's text and, when it has a font name, its face,
    // height, weight and italic.
    void Load(const LayoutElement& element);
    // A non-empty text goes into the element with the font (face name,
    // height as font size, weight, italic): true. An empty text leaves the
    // element as it was: false.
    bool Store(LayoutElement& element) const;
    // Load, the dialog run modally, then Store when it was confirmed; false
    // when it was cancelled or the text is empty.
    bool Edit(LayoutElement& element);

    QLineEdit* TextEdit() const { return m_TextEdit; }
    QPushButton* FontButton() const { return m_FontButton; }
    // The font description the dialog keeps; a name is set once a font was
    // loaded or chosen.
    const QFont& GetChosenFont() const { return m_Font; }
    bool HasChosenFont() const { return m_HasFont; }
    void SetChosenFont(const QFont& font);

    // The font an element with a font name is drawn in: that face, its font
    // size as pixel height (when above 0), weight and italic.
    static QFont FontOf(const LayoutElement& element);

private:
    // The font dialog over the kept font; a chosen font is kept.
    void ChooseFont();

    QLineEdit* m_TextEdit = nullptr;
    QPushButton* m_FontButton = nullptr;
    QFont m_Font;
    bool m_HasFont = false;
};
