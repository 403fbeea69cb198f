#pragma once

// What the benchmark programs share: a configuration folder of the run only, the
// query on the database under test, and the process's resident memory.

#include "app/WorkProgress.h"
#include "data/Query.h"
#include "engine/Databases.h"
#include "ui/ErrorGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <exception>
#include <sys/resource.h>
#include <utility>

namespace bench
{

// A configuration folder of this run only, so that the user's own aliases are never
// read or written, and the offscreen platform unless another is asked for. Create it
// before the application object.
class ThrowawayConfig
{
public:
    ThrowawayConfig()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }

private:
    QTemporaryDir m_dir;
};

// After the application object: the program's name (which places aliases.ini) and
// the French regional settings of the program's users.
inline void setUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("VeloSQL"));
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

// Points alias, read-only unless said otherwise, at the database: a SQLite file, or a
// PostgreSQL server given as postgresql://user:password@host:port/database. Call after
// the application's name is set and XDG_CONFIG_HOME names a throw-away folder.
inline void pointAliasAt(const QString& alias, const QString& database, bool readOnly = true)
{
    const QString ini = Databases::aliasesFile();
    QDir().mkpath(QFileInfo(ini).absolutePath());
    QSettings settings(ini, QSettings::IniFormat);
    settings.beginGroup(alias);
    const QUrl server(database);
    if (server.scheme() == QLatin1String("postgresql")) {
        settings.setValue(QStringLiteral("driver"), QStringLiteral("QPSQL"));
        settings.setValue(QStringLiteral("host"), server.host());
        settings.setValue(QStringLiteral("port"), server.port(5432));
        settings.setValue(QStringLiteral("user"), server.userName());
        settings.setValue(QStringLiteral("password"), server.password());
        settings.setValue(QStringLiteral("database"), server.path().mid(1));
    } else {
        settings.setValue(QStringLiteral("driver"), QStringLiteral("SQLITE"));
        settings.setValue(QStringLiteral("database"), QFileInfo(database).absoluteFilePath());
    }
    settings.setValue(QStringLiteral("readonly"), readOnly ? QStringLiteral("true") : QStringLiteral("false"));
    settings.endGroup();
    settings.sync();
    // A password is used only from a file that others cannot read.
    QFile(ini).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The highest resident memory of the process so far, in MiB.
inline double peakRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The resident memory now, in MiB (Linux).
inline double currentRssMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(getpagesize()) / 1048576.0;
}

// Readies query to run sql on the database (see pointAliasAt) through the alias "Bench".
inline void prepareQuery(TQuery& query, const QString& database, const QString& sql, bool readOnly = true)
{
    pointAliasAt(QStringLiteral("Bench"), database, readOnly);
    query.setDatabaseName(QStringLiteral("Bench"));
    query.setSQL(sql);
}

// Opens query as the query window runs a statement: its progress reported through
// WorkProgress, whose dialog with "Annuler" shows over parent after half a second.
inline void openAsTheWindowDoes(TQuery& query, QWidget* parent = nullptr)
{
    WorkProgress progress(parent, QStringLiteral("Requête SQL"), QStringLiteral("Exécution de la requête..."));
    query.setOnProgress([&progress](qint64 rows) { return progress.report(rows); });
    query.open();
    query.setOnProgress({});
}

// Runs a benchmark's work and gives the program's exit status: the work's own, or 1
// once the message of whatever it raised (memory running out included) is printed on
// stderr after the program's name. No failure ends the program without a word.
template <typename Work> int reportingFailures(const char* program, Work&& work)
{
    try {
        return std::forward<Work>(work)();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, ErrorGuard::messageOf(e).toUtf8().constData());
    } catch (...) {
        std::fprintf(stderr, "%s: erreur inconnue\n", program);
    }
    return 1;
}

} // namespace bench
