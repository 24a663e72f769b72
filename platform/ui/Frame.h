// A document window of the workbook: a sub-window of the main window's
// multiple-document area holding the document's view(s). Closing the last
// frame of a document closes the document.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>

#include <functional>
#include <vector>

#include "platform/ui/CommandTarget.h"

namespace ui {

class DocTemplate;
class Document;
class View;

// What a frame needs to make its views.
struct CreateContext {
    Document* m_pCurrentDoc = nullptr;
    DocTemplate* m_pNewDocTemplate = nullptr;
    std::function<View*()> m_NewView;
};

class Frame : public QMdiSubWindow, public CommandTarget {
    Q_OBJECT

public:
    explicit Frame(QWidget* parent = nullptr);
    ~Frame() override;

    // The view that takes commands first: the first view made, unless set.
    View* GetActiveView() const;
    void SetActiveView(View* view);
    Document* GetActiveDocument() const;
    // Every view inside the frame.
    std::vector<View*> GetViews() const;

    // Makes the frame's views; the default makes one view from the context
    // and makes it the frame's widget. False when that failed.
    virtual bool OnCreateClient(CreateContext& context);
    // Makes a view from the context's factory as a child of `parent` (the
    // frame itself when null) and adds it to the context's document.
    View* CreateView(CreateContext& context, QWidget* parent = nullptr);

    // Runs OnInitialUpdate of every view and shows the frame (when visible).
    virtual void InitialUpdateFrame(Document* document, bool makeVisible);
    // Shows the frame and makes it the workbook's active window.
    virtual void ActivateFrame();

    // A caption set here stays; otherwise the frame shows its document's title.
    void SetCaption(const QString& caption);
    bool HasFixedCaption() const { return m_FixedCaption; }

    // True from the moment the frame is closed until it is deleted.
    bool IsClosing() const { return m_Closing; }
    // Closes the frame without asking its document (used by the document
    // when it closes all its frames).
    void CloseFromDocument();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<View> m_pActiveView;
    bool m_Closing = false;
    bool m_FixedCaption = false;
};

} // namespace ui
