// Runs the real query and export components headless on a SQLite file or a
// PostgreSQL server (DATABASE as postgresql://user:password@host:port/name) and
// prints how long each phase took and the peak resident memory of the process.
//
//   export_bench open|text|html|csv|xlsx DATABASE [OUTPUT] [SQL]
//
// open: runs the query only; text: then exports it with TKDatasetToText (";" as the
// delimiter) to OUTPUT; html: then with TKDataSetToHTML to OUTPUT; csv and xlsx: with
// CsvExport and XlsxExport, through their file-format interface. The regional
// settings are French, as the program's users' are. The database is reached through
// an alias in a throw-away configuration folder, read-only. Each phase reports its
// progress as the query window does, through WorkProgress (its dialog shows on the
// offscreen platform after half a second), so that its cost is measured too.

#include "BenchSupport.h"
#include "app/WorkProgress.h"
#include "data/Query.h"
#include "export/CsvExport.h"
#include "export/XlsxExport.h"
#include "export/kdb2text.h"
#include "export/kds2html.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace
{

int usage()
{
    std::fprintf(stderr, "usage: export_bench open|text|html|csv|xlsx DATABASE [OUTPUT] [SQL]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const bench::ThrowawayConfig config;
    QApplication app(argc, argv);
    bench::setUpApplication();

    const QStringList args = app.arguments();
    if (args.size() < 3)
        return usage();
    const QString mode = args[1];
    if (mode != QLatin1String("open") && args.size() < 4)
        return usage();
    const QString output = args.value(3);
    const QString sql = args.value(4, QStringLiteral("SELECT * FROM Patients"));

    return bench::reportingFailures("export_bench", [&] {
        TQuery query(nullptr, QStringLiteral("QuerySQL"));
        bench::prepareQuery(query, args[2], sql);
        QElapsedTimer clock;
        clock.start();
        bench::openAsTheWindowDoes(query);
        const qint64 openMs = clock.restart();
        WorkProgress progress(
            nullptr, QStringLiteral("Enregistrement"), QStringLiteral("Enregistrement des données..."));
        const auto report = [&progress](qsizetype done, qsizetype total) { return progress.report(done, total); };
        if (mode == QLatin1String("text")) {
            TKDatasetToText text;
            text.setDataset(&query);
            text.setDelimiter(';');
            text.setOnProgress(report);
            text.ExportToFile(output);
        } else if (mode == QLatin1String("html")) {
            TKDataSetToHTML html;
            html.setDataSet(&query);
            html.setOnProgress(report);
            html.ExportToFile(output);
        } else if (mode == QLatin1String("csv") || mode == QLatin1String("xlsx")) {
            CsvExport csv;
            XlsxExport xlsx;
            FileExport& format = mode == QLatin1String("csv") ? static_cast<FileExport&>(csv) : xlsx;
            format.setDataSet(&query);
            format.setOnProgress(report);
            format.ExportToFile(output);
        } else if (mode != QLatin1String("open")) {
            return usage();
        }
        const qint64 exportMs = clock.elapsed();
        std::printf("mode=%s rows=%lld store_mb=%.3f open_s=%.3f export_s=%.3f peak_rss_mb=%.1f\n", qPrintable(mode),
            static_cast<long long>(query.recordCount()),
            double(query.store() ? query.store()->bytesUsed() : 0) / 1048576.0, double(openMs) / 1000.0,
            double(exportMs) / 1000.0, bench::peakRssMiB());
        return 0;
    });
}
