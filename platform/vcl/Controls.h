#pragma once

#include "platform/vcl/Colors.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

// The simple controls of the forms, each a thin Qt widget that carries the designer's
// settings the forms rely on. Bounds are in design pixels.

enum class TAlign { alNone, alTop, alClient };

namespace vcl {
// Lays a control out along its parent's client area, as the parent grows and shrinks:
// top-aligned controls take a strip of their own height, client-aligned ones the rest.
void setAlign(QWidget* control, TAlign align);
// A VCL font height: negative is the character height in pixels.
QFont fontOfHeight(const QString& family, int height);
} // namespace vcl

using TNotifyEvent = std::function<void(QObject* sender)>;
using TKeyPressEvent = std::function<void(QObject* sender, char16_t& key)>;

enum class TBevelCut { bvNone, bvLowered, bvRaised };

// A panel paints its own colour under a one-pixel raised bevel.
class TPanel : public QFrame {
public:
    TPanel(QWidget* parent, const QString& name);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    // One-pixel rings: the outer one, and an inner one inside it, either none or opposite
    // to the outer.
    void SetBevels(TBevelCut inner, TBevelCut outer);

private:
    TColor m_color = clBtnFace;
};

// A label is transparent over its parent; "\r" in a caption starts a new line.
class TLabel : public QLabel {
public:
    TLabel(QWidget* parent, const QString& name);
    // A label sized to its caption at the given place.
    TLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top);
    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    void SetFontColor(TColor color);
    // Sizes the label to its text, unless it fills its parent.
    bool AutoSize = true;

private:
    QString m_caption;
};

// A single-line edit that selects all its text when it gets the focus. OnKeyPress sees each
// character (Enter as 13) before the field does; setting it to 0 swallows the key.
class TEdit : public QLineEdit {
public:
    TEdit(QWidget* parent, const QString& name);
    TKeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

// Enter clicks the button that has the focus, as Space does.
class TButton : public QPushButton {
public:
    TButton(QWidget* parent, const QString& name);
    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A picture stretched to fill its bounds.
class TImage : public QLabel {
public:
    TImage(QWidget* parent, const QString& name);
    void SetPicture(const QPixmap& picture);
};
