/*
 * Wraps the static QFileDialog calls and converts each chosen path to the host's native
 * separators; a cancelled dialog gives an empty string, which stays empty.
 */
#include "gui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>

QString QtFileDialogs::open_file(QWidget* parent, const QString& title, const QString& start, const QString& filter) {
    return QDir::toNativeSeparators(QFileDialog::getOpenFileName(parent, title, start, filter));
}

QString QtFileDialogs::existing_directory(QWidget* parent, const QString& title, const QString& start) {
    return QDir::toNativeSeparators(
        QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly));
}

QString QtFileDialogs::save_file(QWidget* parent, const QString& title, const QString& start, const QString& filter) {
    return QDir::toNativeSeparators(QFileDialog::getSaveFileName(parent, title, start, filter));
}
