#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace startup {
namespace {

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
                      QStringLiteral("The lending store: an SQLite database file, or a PostgreSQL URI "
                                     "(postgresql://...). Wins over the key store in orvane.conf."),
                      QStringLiteral("LOCATION")});
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A register workbook (.xlsx or .xls) to load; handed to the "
                                                "Orvane already running in this session, if there is one."),
                                 QStringLiteral("[file]"));
}

} // namespace

void AnswerInformationRequest(int& argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    describe(parser);
    // Qt's options and unknown ones are left to the full parse.
    parser.parse(arguments);
    const bool version = parser.isSet(QStringLiteral("version"));
    if (!version && !parser.isSet(QStringLiteral("help")))
        return;
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    const QCoreApplication core(argc, argv); // names the program in the usage; no window system
    // Both end the program.
    if (version)
        parser.showVersion();
    parser.showHelp(0);
}

std::optional<CommandLine> ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    describe(parser);
    const bool parsed = parser.parse(arguments);
    const QStringList files = parser.positionalArguments();
    if (!parsed || files.size() > 1) {
        const QString error = parsed ? QStringLiteral("More than one file: %1").arg(files.join(QLatin1Char(' ')))
                                     : parser.errorText();
        std::fprintf(stderr, "orvane: %s\n%s", qPrintable(error), qPrintable(parser.helpText()));
        return std::nullopt;
    }
    CommandLine line;
    if (!files.isEmpty() && !files.first().isEmpty())
        line.file = QFileInfo(files.first()).absoluteFilePath();
    line.store = parser.value(QStringLiteral("store"));
    return line;
}

} // namespace startup
