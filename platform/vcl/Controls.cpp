/*
 * Builds form controls on Qt widgets, adding alignment within a parent and event handlers held as
 * callable members. setAlign stores the alignment as a property on the child and puts one filter
 * on the parent, which lays the children out again at each resize. Key presses and clicks reach
 * the handlers through dispatchEvent, so their exceptions do not unwind through Qt. Colours are
 * set through each widget's palette.
 */
#include "platform/vcl/Controls.h"

#include "platform/vcl/Application.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

namespace vcl {
namespace {

const char* const kAlignProperty = "vclAlign";
const QString kAlignFilterName = QStringLiteral("vclAlignFilter");

// Goes through the children in their order in the parent, each taking its share of what is left.
// An alClient child does not reduce the free area, so alTop siblings must come before it.
void layOutAlignedChildren(QWidget* parent)
{
    QRect free = parent->contentsRect();
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || !child->isVisibleTo(parent)) // a control hidden takes no room
            continue;
        const auto align = static_cast<TAlign>(child->property(kAlignProperty).toInt());
        if (align == TAlign::alTop) {
            child->setGeometry(free.left(), free.top(), free.width(), child->height());
            // In a parent 80 high, alTop children of 20 and 30 leave the client top 50 and height
            // 30.
            free.setTop(free.top() + child->height());
        } else if (align == TAlign::alClient) {
            child->setGeometry(free);
        }
    }
}

// Watches a parent's size for its aligned children.
class AlignFilter : public QObject {
public:
    explicit AlignFilter(QObject* parent) : QObject(parent) { setObjectName(kAlignFilterName); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            layOutAlignedChildren(static_cast<QWidget*>(watched));
        // False lets the parent handle its own resize as well.
        return false;
    }
};

} // namespace

void setAlign(QWidget* control, TAlign align)
{
    control->setProperty(kAlignProperty, static_cast<int>(align));
    QWidget* parent = control->parentWidget();
    // The control must already have a parent. The search by name keeps a second aligned child from
    // adding a second filter; the parent owns the filter and deletes it.
    if (!parent->findChild<QObject*>(kAlignFilterName, Qt::FindDirectChildrenOnly))
        parent->installEventFilter(new AlignFilter(parent));
    layOutAlignedChildren(parent);
}

QFont fontOfHeight(const QString& family, int height)
{
    QFont font(family);
    // The sign is dropped: -12 and 12 both give 12 pixels.
    font.setPixelSize(height < 0 ? -height : height);
    return font;
}

} // namespace vcl

TPanel::TPanel(QWidget* parent, const QString& name) : QFrame(parent)
{
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    // Without this a child widget would not paint the Window colour that SetColor sets.
    setAutoFillBackground(true);
    SetColor(clBtnFace);
}

void TPanel::SetBevels(TBevelCut inner, TBevelCut outer)
{
    // Qt's shaded box is a pair of opposite rings, named by the outer one.
    const QFrame::Shadow shadow = outer == TBevelCut::bvRaised ? QFrame::Raised : QFrame::Sunken;
    // Without an inner bevel a single ring is enough; otherwise Box draws two, and a mid-line
    // width of 0 leaves no band between them.
    setFrameStyle((inner == TBevelCut::bvNone ? QFrame::Panel : QFrame::Box) | shadow);
    setLineWidth(1);
    setMidLineWidth(0);
}

void TPanel::SetColor(TColor color)
{
    m_color = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, vcl::toQColor(color));
    setPalette(palette);
}

TLabel::TLabel(QWidget* parent, const QString& name) : QLabel(parent)
{
    setObjectName(name);
    // Keeps Qt from reading a caption with tags in it as rich text.
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(false);
}

TLabel::TLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top) : TLabel(parent, name)
{
    move(left, top);
    SetCaption(caption);
}

void TLabel::SetCaption(const QString& caption)
{
    m_caption = caption;
    // Line breaks are changed only in the copy shown; m_caption keeps the text as given.
    QString shown = caption;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setText(shown);
    if (AutoSize)
        adjustSize();
}

void TLabel::SetFontColor(TColor color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, vcl::toQColor(color));
    setPalette(palette);
}

TEdit::TEdit(QWidget* parent, const QString& name) : QLineEdit(parent)
{
    setObjectName(name);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    char16_t key = 0;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        key = 13;
    else if (!event->text().isEmpty())
        key = event->text().front().unicode();
    if (key != 0 && OnKeyPress) {
        vcl::dispatchEvent(OnKeyPress, this, key);
        // The handler swallows the key by setting it to 0. With any other value Qt handles the
        // original event, so a changed character is not what gets typed.
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Runs after the base class, whose own focus handling could otherwise change the selection.
    selectAll();
}

TButton::TButton(QWidget* parent, const QString& name) : QPushButton(parent)
{
    setObjectName(name);
    // Keeps a dialog from making this its default button when it gets the focus. Qt then no longer
    // clicks it on Enter, which keyPressEvent does instead.
    setAutoDefault(false);
    // OnClick is read at the click, so it may be assigned after construction or left empty.
    connect(this, &QPushButton::clicked, this, [this] { vcl::dispatchEvent(OnClick, this); });
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

TImage::TImage(QWidget* parent, const QString& name) : QLabel(parent)
{
    setObjectName(name);
    // Stretches the picture to the control's size without keeping its proportions.
    setScaledContents(true);
}

void TImage::SetPicture(const QPixmap& picture)
{
    setPixmap(picture);
}
