// Cost of one message appended to the selected card's log, view refreshed,
// with a 10 MB log against a 1 KB log in the same run. The refresh must not
// grow with the log: the ratio should stay at or below 2.
#include "app/MainWindow.h"
#include "tests/FakeCardLibrary.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Median time of one AppendCardLog on the card on view, in microseconds.
double MedianAppendMicros(size_t logSize, int rounds)
{
    FakeCardLibrary fake(1);
    QtMainWindow form(fake, [](const QString &) {});
    form.show();
    // The log grows to its size by one long message, outside the timing.
    const std::string line = "Petting watchdog, pet 2 of 3...\r\n\r\n";
    std::string grown;
    while (form.Form().CardData()[0].LogText.size() + grown.size() < logSize)
        grown += line;
    form.Form().AppendCardLog(0, grown);
    QCoreApplication::processEvents();

    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        form.Form().AppendCardLog(0, "Petting watchdog, pet 1 of 3...");
        QCoreApplication::processEvents();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(samples.begin(), samples.begin() + rounds / 2, samples.end());
    return samples[size_t(rounds / 2)];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    constexpr int kRounds = 200;
    const double small = MedianAppendMicros(1024, kRounds);
    const double large = MedianAppendMicros(10 * 1024 * 1024, kRounds); // characters
    const double ratio = large / small;
    std::printf("log append+refresh, 1 KB log (baseline): %.1f us\n", small);
    std::printf("log append+refresh, 10 MB log:           %.1f us\n", large);
    std::printf("ratio: %.2f (target <= 2)\n", ratio);
    std::printf("RESULT log append+refresh 10 MB vs 1 KB (us)|%.1f|%.1f|%.2f|<= 2\n", large, small, ratio);
    return 0;
}
