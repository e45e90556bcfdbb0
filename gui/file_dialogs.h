// The file dialogs the window opens, behind a small interface so that tests
// can answer them. Results use the host's native separators; an empty result
// means the dialog was cancelled.
#pragma once

#include <QString>

class QWidget;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual QString open_file(QWidget* parent, const QString& title, const QString& start, const QString& filter) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& title, const QString& start) = 0;
    virtual QString save_file(QWidget* parent, const QString& title, const QString& start, const QString& filter) = 0;
};

// The standard Qt dialogs.
class QtFileDialogs : public FileDialogs {
public:
    QString open_file(QWidget* parent, const QString& title, const QString& start, const QString& filter) override;
    QString existing_directory(QWidget* parent, const QString& title, const QString& start) override;
    QString save_file(QWidget* parent, const QString& title, const QString& start, const QString& filter) override;
};
