/*
 * Loads and saves a job's paths and options in the user's settings store, and turns the job into
 * the console program's arguments. load starts from defaults under the documents folder, lays any
 * stored values over them, then derives each path's argument from its text; save writes the same
 * keys back. words_of lists the command-line words in one fixed order. arguments walks that list
 * to build what starts the program, and command_line walks it to build a quoted line for display.
 */
#include "gui/job.h"

#include <memory>
#include <vector>

#include <QSettings>

#include "gui/stored_settings.h"

namespace {

// A key that is absent leaves the value as it was, so load's defaults survive a missing setting.
void read_text(const QSettings& store, const char* name, QString& value) {
    const QVariant stored = store.value(QString::fromLatin1(name));
    if (stored.isValid())
        value = stored.toString();
}

void read_box(const QSettings& store, const char* name, bool& value) {
    const QVariant stored = store.value(QString::fromLatin1(name));
    // The box is stored as an int: any nonzero value reads as checked.
    if (stored.isValid())
        value = stored.toInt() != 0;
}

void read_number(const QSettings& store, const char* name, int& value) {
    const QVariant stored = store.value(QString::fromLatin1(name));
    if (stored.isValid())
        value = stored.toInt();
}

// Numbers as int so that the registry holds REG_DWORD values.
void write_box(QSettings& store, const char* name, bool value) {
    store.setValue(QString::fromLatin1(name), value ? 1 : 0);
}

// save and save_sizes_and_logging both call this, so these three keys are written the same way by
// each.
void write_sizes_and_logging(QSettings& store, const Job& job) {
    write_box(store, "Log", job.activate_logging);
    store.setValue(QStringLiteral("Buffer"), job.buffer_size);
    store.setValue(QStringLiteral("String"), job.string_size);
}

// One word of the command line: an option with the path that follows it, a
// path alone (the header), or an option alone.
struct Word {
    QString option;
    const PathSetting* path;
    PathKind kind;
};

std::vector<Word> words_of(const Job& job) {
    // The header comes first and carries no option, so it becomes a bare path word.
    std::vector<Word> words{
        {QString(), &job.header, PathKind::file},
        {QStringLiteral("-d:"), &job.dll, PathKind::file},
        {QStringLiteral("-b:"), &job.build, PathKind::directory},
        {QStringLiteral("-o:"), &job.output, PathKind::directory},
    };
    // The log path is listed only when generate_logging is set; activate_logging adds -a on its
    // own, further down.
    if (job.generate_logging)
        words.push_back({QStringLiteral("-l:"), &job.log_file, PathKind::file});
    const std::pair<bool, const char*> boxes[] = {
        {job.reverse_direction, "-x"}, {job.use_existing_idl, "-e"}, {job.idl_only, "-i"},
        {job.register_products, "-r"}, {job.single_threaded, "-s"},  {job.activate_logging, "-a"},
        {job.build_package, "-p"},
    };
    for (const auto& [checked, option] : boxes) {
        if (checked)
            words.push_back({QString::fromLatin1(option), nullptr, PathKind::file});
    }
    // The sizes always come last, with each number joined to its option, e.g. a string size of 256
    // gives -c:256.
    words.push_back({QStringLiteral("-c:%1").arg(job.string_size), nullptr, PathKind::file});
    words.push_back({QStringLiteral("-u:%1").arg(job.buffer_size), nullptr, PathKind::file});
    return words;
}

}  // namespace

Job Job::load() {
    Job job;
    const QString documents = documents_folder();
    if (!documents.isEmpty()) {
        job.build.text = documents;
        job.output.text = documents;
#ifdef Q_OS_WIN
        // These defaults apply only when the documents folder is known; any stored keys read below
        // override them.
        job.log_file.text = documents + QStringLiteral("\\tarnwick.log");
#else
        job.log_file.text = documents + QStringLiteral("/tarnwick.log");
#endif
    }
    const std::unique_ptr<QSettings> store = user_store();
    read_text(*store, "pheader", job.header.text);
    read_text(*store, "pdll", job.dll.text);
    read_text(*store, "pbuild", job.build.text);
    read_text(*store, "poutput", job.output.text);
    read_text(*store, "plog", job.log_file.text);
    read_box(*store, "x64mode", job.reverse_direction);
    read_box(*store, "onlyidl", job.idl_only);
    read_box(*store, "idlexist", job.use_existing_idl);
    read_box(*store, "regbuild", job.register_products);
    read_box(*store, "pack", job.build_package);
    read_box(*store, "sta", job.single_threaded);
    read_box(*store, "genlog", job.generate_logging);
    read_box(*store, "Log", job.activate_logging);
    read_number(*store, "Buffer", job.buffer_size);
    read_number(*store, "String", job.string_size);
    // Each argument is derived only after every text has been read, so it follows the stored text
    // where one exists.
    job.header.argument = path_argument(job.header.text, PathKind::file);
    job.dll.argument = path_argument(job.dll.text, PathKind::file);
    job.build.argument = path_argument(job.build.text, PathKind::directory);
    job.output.argument = path_argument(job.output.text, PathKind::directory);
    job.log_file.argument = path_argument(job.log_file.text, PathKind::file);
    return job;
}

// Writes only Log, Buffer and String, leaving the stored paths and the other boxes as they are.
void Job::save_sizes_and_logging() const {
    const std::unique_ptr<QSettings> store = user_store();
    write_sizes_and_logging(*store, *this);
}

void Job::save() const {
    const std::unique_ptr<QSettings> store = user_store();
    write_sizes_and_logging(*store, *this);
    store->setValue(QStringLiteral("pheader"), header.text);
    store->setValue(QStringLiteral("pdll"), dll.text);
    store->setValue(QStringLiteral("pbuild"), build.text);
    store->setValue(QStringLiteral("poutput"), output.text);
    store->setValue(QStringLiteral("plog"), log_file.text);
    write_box(*store, "x64mode", reverse_direction);
    write_box(*store, "onlyidl", idl_only);
    write_box(*store, "idlexist", use_existing_idl);
    write_box(*store, "regbuild", register_products);
    write_box(*store, "pack", build_package);
    write_box(*store, "sta", single_threaded);
    write_box(*store, "genlog", generate_logging);
}

// A header never accepted gives no argument at all; an option whose path
// was never accepted goes alone.
QStringList Job::arguments() const {
    QStringList arguments;
    for (const Word& word : words_of(*this)) {
        const QString path = word.path ? word.path->argument.value_or(QString()) : QString();
        // Option and path form one argument with no blank between them, e.g. -b: and C:\out give
        // -b:C:\out.
        if (!word.option.isEmpty() || (word.path && word.path->argument))
            arguments << word.option + path;
    }
    return arguments;
}

QString Job::command_line(const QString& program) const {
    QStringList shown;
    for (const Word& word : words_of(*this)) {
        const bool has_path = word.path && word.path->argument;
        // Only this displayed form quotes paths, each by its kind; arguments gives them bare.
        shown << word.option + (has_path ? quote_path(*word.path->argument, word.kind) : QString());
    }
    return quote_path(program, PathKind::file) + QLatin1Char(' ') + shown.join(QLatin1Char(' '));
}
