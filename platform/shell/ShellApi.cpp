/*
 * Turns drops of local files on a registered widget into messages that carry a drop handle.
 * DragAcceptFiles hangs an event filter on the widget, the filter collects the paths of a drop and
 * queues them, and a later turn of the event loop passes them to DragDeliverFiles. That function
 * wraps them in a handle, records it in a shared set of live handles, sends the message and
 * releases the handle. Queries and releases look in that set first, so a handle is usable only
 * while its message is being delivered.
 */
#include "platform/shell/ShellApi.h"

#include "platform/vcl/Application.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

struct DropFiles {
    std::vector<std::u16string> paths;
};

namespace {

// Membership is tested by pointer value alone, so a released handle can be looked up without being
// dereferenced.
std::set<HDROP>& liveDrops()
{
    static std::set<HDROP> drops;
    return drops;
}

std::vector<std::u16string> localFiles(const QMimeData* mime)
{
    std::vector<std::u16string> paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdU16String());
    return paths;
}

// Accepts drags of local files over the registered window and posts each drop, so that the
// drag source is released before the message is handled.
class DropTarget : public QObject {
public:
    static inline const QString kName = QStringLiteral("shellDropTarget");

    // The window owns the filter as its child, and the object name is how DragAcceptFiles finds it
    // again.
    explicit DropTarget(QWidget* window) : QObject(window), m_window(window) { setObjectName(kName); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (localFiles(drag->mimeData()).empty())
                drag->ignore();
            else
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::DragMove:
            // Qt sends moves only after the enter was accepted, so the paths are not examined
            // again here.
            static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<std::u16string> paths = localFiles(drop->mimeData());
            if (paths.empty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            post(std::move(paths));
            return true;
        }
        default:
            return false;
        }
    }

private:
    void post(std::vector<std::u16string> paths)
    {
        // With this as the context object, Qt drops the queued call if the filter is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this, paths = std::move(paths)]() mutable {
                if (m_window)
                    DragDeliverFiles(m_window, std::move(paths));
            },
            Qt::QueuedConnection);
    }

    QPointer<QWidget> m_window;
};

} // namespace

void DragAcceptFiles(HWND window, BOOL accept)
{
    QWidget* targets[] = {window, nullptr};
    if (auto* area = qobject_cast<QAbstractScrollArea*>(window))
        targets[1] = area->viewport(); // a scroll area receives drags on its viewport
    // A repeated call finds the existing filter, which also stays with the window after accept is
    // FALSE, ready for reuse.
    auto* filter = static_cast<DropTarget*>(window->findChild<QObject*>(DropTarget::kName, Qt::FindDirectChildrenOnly));
    if (accept && !filter)
        filter = new DropTarget(window);
    for (QWidget* target : targets) {
        if (!target)
            continue;
        target->setAcceptDrops(accept != FALSE);
        if (accept)
            target->installEventFilter(filter);
        else if (filter)
            target->removeEventFilter(filter);
    }
}

UINT DragQueryFileW(HDROP drop, UINT index, char16_t* buffer, UINT size)
{
    if (!liveDrops().count(drop))
        return 0;
    // Must precede the range check, which would take this value for an index past the end.
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size())
        return 0;
    const std::u16string& path = drop->paths[index];
    if (!buffer)
        return static_cast<UINT>(path.size());
    // Without this, size - 1 would wrap around to a huge count.
    if (size == 0)
        return 0;
    // For a path of 10 units and a size of 4, 3 units and the NUL are written and 3 is returned.
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    std::copy_n(path.begin(), copied, buffer);
    buffer[copied] = u'\0';
    return static_cast<UINT>(copied);
}

void DragFinish(HDROP drop)
{
    if (liveDrops().erase(drop))
        delete drop;
}

void DragDeliverFiles(HWND window, std::vector<std::u16string> paths)
{
    auto* handle = new DropFiles{std::move(paths)};
    liveDrops().insert(handle);
    MSG msg{window, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0};
    // Handlers run inside this call, so they must copy the paths they want to keep.
    if (Application)
        Application->FilterMessage(msg);
    // Whoever the message reached, the handle does not outlive it.
    DragFinish(handle);
}
