#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// The open and save dialog components: settings kept between runs of Execute.
class TFileDialog : public QObject {
public:
    TFileDialog(QWidget* owner, const QString& name);

    QString Filter;     // "Caption|*.a; *.b", one or more pairs
    QString DefaultExt; // without the period
    QString FileName;   // the last file chosen; the name the dialog starts with
    QStringList Files;  // every file chosen by the last Execute

protected:
    bool execute(bool save);

private:
    QWidget* m_owner;
};

class TOpenDialog : public TFileDialog {
public:
    using TFileDialog::TFileDialog;
    bool Execute() { return execute(false); }
};

class TSaveDialog : public TFileDialog {
public:
    using TFileDialog::TFileDialog;
    bool Execute() { return execute(true); }
};

namespace vcl {
// "Excel|*.xlsx; *.xls" becomes "Excel (*.xlsx *.xls)".
QString toQtFilter(const QString& filter);
} // namespace vcl
