// Times one statement on a SQLite file or a PostgreSQL server (DATABASE as
// postgresql://user:password@host:port/name), the connection already open:
//
//   statement_bench velosql DATABASE SQL [--write]
//   statement_bench engine DATABASE SQL [--write]
//
// velosql: as the query window runs it, through the query, the progress of the long
// work reported through WorkProgress (its dialog shows on the offscreen platform after
// half a second, with "Annuler"), the rows read into the result store. A window for the
// dialog is shown before, as the program's is.
// engine: the statements of SQL stepped through SQLite's C API, every value of every
// row read where SQLite keeps it and dropped, the processor's vector registers as a
// program without widgets has them: the engine's own work, the floor (SQLite files only).
//
// --write opens the database for writing (the alias is read-only otherwise). Prints
// statement_s (the statement's wall time) and the rows read.

#include "BenchSupport.h"
#include "data/Query.h"
#include "engine/Databases.h"
#include "platform/Exceptions.h"
#include "platform/VectorState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace
{

int usage()
{
    std::fprintf(stderr, "usage: statement_bench velosql|engine DATABASE SQL [--write]\n");
    return 2;
}

// Reads what a step's row holds, as a result would, without keeping it.
qint64 touchRow(sqlite3_stmt* stmt)
{
    qint64 sum = 0;
    for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i) {
        sqlite3_value* value = sqlite3_column_value(stmt, i);
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            sum += sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT:
            sum += qint64(sqlite3_value_double(value));
            break;
        case SQLITE_TEXT:
            sum += *sqlite3_value_text(value) + sqlite3_value_bytes(value);
            break;
        case SQLITE_BLOB:
            sum += qint64(reinterpret_cast<quintptr>(sqlite3_value_blob(value)) & 1) + sqlite3_value_bytes(value);
            break;
        default:
            break;
        }
    }
    return sum;
}

// Every statement of sql stepped to its end; the rows of the last one.
qint64 runOnEngine(sqlite3* db, const QByteArray& sql)
{
    const char* tail = sql.constData();
    const char* const end = tail + sql.size();
    qint64 rows = 0;
    qint64 sink = 0;
    while (tail < end) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, tail, int(end - tail), &stmt, &tail) != SQLITE_OK)
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
        if (!stmt)
            continue;
        rows = 0;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            sink += touchRow(stmt);
            ++rows;
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // Keeps the reads from being optimised away.
    if (sink == 42)
        std::fputs("", stdout);
    return rows;
}

// The time of the statement, wall and processor (user and system, every thread of
// the process): on a machine that others share, the processor time is the steadier.
class StatementClock
{
public:
    StatementClock()
        : m_cpu(cpuSeconds())
    {
        m_wall.start();
    }
    void print(qint64 rows) const
    {
        std::printf("statement_s=%.4f cpu_s=%.4f rows=%lld\n", double(m_wall.nsecsElapsed()) / 1e9,
            cpuSeconds() - m_cpu, static_cast<long long>(rows));
    }

private:
    static double cpuSeconds()
    {
        rusage usage {};
        getrusage(RUSAGE_THREAD, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    QElapsedTimer m_wall;
    double m_cpu;
};

int engineAlone(QWidget&, const QString& database, const QString& sql, bool write)
{
    sqlite3* db = nullptr;
    const int flags = (write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "statement_bench: %s\n", db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 1;
    }
    // The schema read first, as the program's connection does when it opens.
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // The processor as a program without widgets has it (see VectorState).
    VectorState::clearUpper();
    const StatementClock clock;
    const qint64 rows = runOnEngine(db, sql.toUtf8());
    clock.print(rows);
    sqlite3_close(db);
    return 0;
}

int throughVeloSQL(QWidget& window, const QString& database, const QString& sql, bool write)
{
    TQuery query(nullptr, QStringLiteral("QuerySQL"));
    bench::prepareQuery(query, database, sql, !write);
    Databases::connect(QStringLiteral("Bench"));
    const StatementClock clock;
    bench::openAsTheWindowDoes(query, &window);
    clock.print(query.recordCount());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bench::ThrowawayConfig config;
    QApplication app(argc, argv);
    bench::setUpApplication();

    const QStringList args = app.arguments();
    if (args.size() < 4 || args.size() > 5 || (args.size() == 5 && args[4] != QLatin1String("--write")))
        return usage();
    const bool write = args.size() == 5;
    // A window with text on it, painted: the fonts are loaded, as the program's are by
    // the time a statement runs. Both ways start from this state of the process.
    QLabel window(QStringLiteral("Requêtes SQL"));
    window.resize(792, 573);
    window.show();
    QCoreApplication::processEvents();
    window.grab();
    return bench::reportingFailures("statement_bench", [&] {
        if (args[1] == QLatin1String("velosql"))
            return throughVeloSQL(window, args[2], args[3], write);
        if (args[1] == QLatin1String("engine"))
            return engineAlone(window, args[2], args[3], write);
        return usage();
    });
}
