// The base of every view: a widget that shows (part of) one document, lives
// in a frame and is told about changes of its document.
#pragma once

#include <QWidget>

#include "platform/ui/CommandTarget.h"

namespace ui {

class Document;
class Frame;

class View : public QWidget, public CommandTarget {
    Q_OBJECT

public:
    explicit View(QWidget* parent = nullptr);
    // Leaves its document (which may close when this was its last view).
    ~View() override;

    Document* GetDocument() const { return m_pDocument; }
    // The frame the view sits in (the nearest Frame among its parents), or null.
    Frame* GetParentFrame() const;

    // Once, when the view's frame is first shown; the default asks OnUpdate
    // with no sender and hint 0.
    virtual void OnInitialUpdate();
    // The document changed; `hint` and `object` say what. The default repaints.
    virtual void OnUpdate(View* sender, long hint, void* object);

private:
    friend class Document;
    Document* m_pDocument = nullptr;
};

} // namespace ui
