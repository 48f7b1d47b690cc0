/*
 * Reads the command line twice: first the raw arguments, before any application object exists, to
 * answer help, version, store set-up and errors without a window; then what the application object
 * left of them, to learn what the window is to open. Both passes set up their parser with
 * describe() and turn it into a CommandLine with read(), so they take the same options and report
 * errors alike. Only the first pass checks a --store location.
 */
#include "app/CommandLine.h"

#include "app/StoreSetUpCommand.h"
#include "store/Location.h"
#include "store/StoreError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace startup {
namespace {

// The options QGuiApplication and QApplication take out of the command line themselves (Qt's
// documentation lists them), known here only so that they are not unknown before Qt has run.
struct QtOption {
    const char* name;
    bool takesValue;
};
// True makes the parser take the next word as the option's value. Without it, the word offscreen
// in "orvane -platform offscreen" would be left over as a positional argument and read as the file
// to open.
constexpr QtOption kQtOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true},
    {"session", true}, {"display", true}, {"geometry", true}, {"title", true}, {"icon", true},
    {"name", true}, {"style", true}, {"stylesheet", true}, {"reverse", false}, {"widgetcount", false},
    {"nograb", false}, {"dograb", false}, {"sync", false},
};

// Every option Orvane takes, described once for both parses.
void describe(QCommandLineParser& parser)
{
    // Words after a single dash are options, as Qt's own are.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("Orvane, the lending desk for numbered equipment units."));
    // Help of our own making: Qt's --help-all would list only the options of a program without a
    // window, as there is no window system to ask yet.
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                      QStringLiteral("Displays help on commandline options.")});
    parser.addVersionOption();
    parser.addOption({QStringLiteral("store"),
                      QStringLiteral("The lending store: an SQLite database file, or a PostgreSQL location "
                                     "(postgresql://..., or keyword=value ... as libpq takes it). Wins over "
                                     "the key store in orvane.conf."),
                      QStringLiteral("LOCATION")});
    parser.addOption({QStringLiteral("set-up-store"),
                      QStringLiteral("Run by the store's owner, without a window: creates or upgrades the "
                                     "store's schema, grants the role named in place of the file exactly a "
                                     "desk's rights, and prints the schema version.")});
    for (const QtOption& option : kQtOptions) {
        QCommandLineOption qt(QString::fromLatin1(option.name));
        if (option.takesValue)
            qt.setValueName(QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A register workbook (.xlsx or .xls) to load; handed to the "
                                                "Orvane already running in this session, if there is one. "
                                                "With --set-up-store: the desk role."),
                                 QStringLiteral("[file | DESK_ROLE]"));
}

void reportError(const QString& error)
{
    std::fprintf(stderr, "orvane: %s (orvane --help lists the options)\n", qPrintable(error));
}

std::optional<CommandLine> read(QCommandLineParser& parser, const QStringList& arguments)
{
    if (!parser.parse(arguments)) {
        reportError(parser.errorText());
        return std::nullopt;
    }
    CommandLine line;
    line.setUpStore = parser.isSet(QStringLiteral("set-up-store"));
    const QStringList words = parser.positionalArguments();
    // An empty word counts too: "" followed by a.xlsx is refused as two files, though "" alone
    // means no file.
    if (words.size() > 1) {
        reportError((line.setUpStore ? QStringLiteral("More than one desk role: %1") : QStringLiteral("More than one file: %1"))
                        .arg(words.join(QLatin1Char(' '))));
        return std::nullopt;
    }
    // With no word given, value(0) yields an empty role. A file is made absolute against this
    // process's working folder, because the Orvane that opens it may be another process with a
    // different one: units.xlsx named in /srv/desk becomes /srv/desk/units.xlsx.
    if (line.setUpStore)
        line.deskRole = words.value(0);
    else if (!words.isEmpty() && !words.first().isEmpty())
        line.file = QFileInfo(words.first()).absoluteFilePath();
    // Given twice, the last --store wins; given with an empty value, it reads the same as not
    // given.
    line.store = parser.value(QStringLiteral("store"));
    return line;
}

} // namespace

std::optional<int> AnswerWithoutWindow(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    describe(parser);
    // The result is left aside so that help and version win over an error beside them: "orvane
    // --bogus --help" prints the help. Otherwise read() parses the same list again and reports the
    // error.
    parser.parse(arguments);
    if (parser.isSet(QStringLiteral("version")) || parser.isSet(QStringLiteral("help"))) {
        QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
        // Names the program in the usage by its name, not by the path it was started by.
        int coreArgc = 1;
        // QCoreApplication keeps using the count and the array it is given, so these locals must
        // live as long as core does.
        char name[] = "orvane";
        char* coreArgv[] = {name, nullptr};
        const QCoreApplication core(coreArgc, coreArgv);
        // Both end the program.
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
        parser.showHelp(0);
    }
    const std::optional<CommandLine> line = read(parser, arguments);
    if (!line)
        return 2;
    // Comes ahead of the location check below, as the set-up finds its store itself, from
    // orvane.conf too, and reports its own errors.
    if (line->setUpStore)
        return RunStoreSetUp(*line);
    // Only a location given on the command line is checked here; one from orvane.conf is not
    // looked up until the forms exist.
    if (!line->store.isEmpty()) {
        try {
            store::checkLocation(line->store.toStdString());
        } catch (const store::StoreError& error) {
            std::fprintf(stderr, "orvane: --store %s: %s\n", store::shownLocation(line->store.toStdString()).c_str(),
                         error.what());
            return 2;
        }
    }
    return std::nullopt;
}

std::optional<CommandLine> ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    describe(parser);
    return read(parser, arguments);
}

} // namespace startup
