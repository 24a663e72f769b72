// The frame shared by the selection dialogs.
#include "shell/SelectionDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

SelectionDialog::SelectionDialog(const QString& title, const QString& label, bool editable, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(label, this);
    m_Combo = new QComboBox(this);
    m_Combo->setObjectName(QStringLiteral("name"));
    m_Combo->setEditable(editable);
    // A typed name is looked up, never added to the list.
    m_Combo->setInsertPolicy(QComboBox::NoInsert);
    m_Combo->setMinimumContentsLength(24);
    caption->setBuddy(m_Combo);
    row->addWidget(caption);
    row->addWidget(m_Combo, 1);
    layout->addLayout(row);

    m_Buttons = new QHBoxLayout;
    m_Buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* apply = new QPushButton(QStringLiteral("Apply"), this);
    ok->setDefault(true);
    m_Buttons->addWidget(ok);
    m_Buttons->addWidget(cancel);
    m_Buttons->addWidget(apply);
    layout->addLayout(m_Buttons);
    connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(apply, &QPushButton::clicked, this, [this] { OpenSelection(); });
}

void SelectionDialog::SetEntries(std::vector<Entry> entries)
{
    // Alphabetical: letters compared without regard to case; names that
    // differ in case only keep a fixed order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int folded = QString::compare(a.first, b.first, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
    });
    m_Combo->clear();
    for (const Entry& entry : entries)
        m_Combo->addItem(entry.first, entry.second);
    m_Combo->setCurrentIndex(entries.empty() ? -1 : 0);
}

QPushButton* SelectionDialog::AddLeadingButton(const QString& text)
{
    auto* button = new QPushButton(text, this);
    // After the stretch and the buttons added before.
    m_Buttons->insertWidget(1 + m_LeadingButtons++, button);
    return button;
}

void SelectionDialog::showEvent(QShowEvent* event)
{
    // The system's own shows (a window restored) keep what the user chose.
    if (!event->spontaneous()) {
        Fill();
        m_Combo->setEnabled(true);
        m_Combo->setFocus();
    }
    QDialog::showEvent(event);
}

void SelectionDialog::Ok()
{
    if (OpenSelection())
        accept();
}
