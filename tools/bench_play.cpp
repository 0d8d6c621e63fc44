// Plays a game image in the program itself (its entry, main frame, game loop
// and game view) for a while and prints what playing costs and how evenly
// the frames come:
//
//     bench_play [--paused] [--stats] [--sound | --silent] [--press FRAME:KEY[:FRAMES]]... IMAGE [SECONDS]
//
// The first second after the game starts is not counted; then SECONDS (20
// by default) are measured. --press holds a key (a key setting of the
// module such as vkStart, or a virtual-key number) from the game's frame
// FRAME on for FRAMES frames (2 by default), as runrom does, so that a run
// can reach a part of a game; --sound turns the game's sound on (from its
// first frames; it goes wherever SDL's driver is told) and --silent off, so
// that the frames keep the console's rate alone rather than following the
// pace of a sound device (the consoles' own defaults otherwise). Every
// figure is a "<name>: <number> <unit>"
// line: the frames emulated per second against the console's rate, the
// spread of the intervals between frames and the processor time of the
// whole process (all its threads) per second of play. With --paused the
// game is paused by the user before the measured span, so the figures tell
// what a paused game costs; the run then says it was paused instead of
// comparing its frame rate with the console's. With --stats the frame-rate
// statistics line (the setting "Frame Rate Statistics") is shown, to measure
// what it costs.
//
// The settings are the defaults (a configuration folder of its own) and the
// instance is one of its own, so a running Quintar is neither met nor
// changed. Run it on a display (xvfb-run -a) or with QT_QPA_PLATFORM=offscreen.
#include "engine/BaseSound.h"
#include "engine/BaseVideo.h"
#include "engine/Engine.h"
#include "engine/Module.h"
#include "frontend/Application.h"
#include "frontend/GameLoop.h"
#include "platform/ondrel/Input.h"
#include "tools/runrom/KeyPress.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSettleMs = 1000;
constexpr int kGiveUpMs = 15000;
constexpr double kWithinMs = 2.0;

double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval const &t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A key of the command line, with the virtual key it stands for in the
// running module (-1: none).
struct Press : RunRom::KeyPress {
    int virtualKey = -1;
};

// Stands between the game loop and the game view from the game's first
// frames on: holds the pressed keys and stamps the end of every frame the
// loop runs while measuring.
class StampingRunner : public GameRunner {
public:
    StampingRunner(GameRunner *view, std::vector<Press> presses) : m_view(view), m_presses(std::move(presses)) {}

    bool ShouldWait() override { return m_view->ShouldWait(); }
    void RunFrame() override
    {
        Ondrel::Input *input = ourEngine ? ourEngine->GetInput() : nullptr;
        for (Press const &press : m_presses) {
            if (input && press.virtualKey >= 0 && m_frame == press.frame)
                input->KeyEvent(press.virtualKey, true);
            if (input && press.virtualKey >= 0 && m_frame == press.frame + press.frames)
                input->KeyEvent(press.virtualKey, false);
        }
        m_view->RunFrame();
        ++m_frame;
        if (m_measuring)
            m_stamps.push_back(Clock::now());
    }

    void StartMeasuring() { m_measuring = true; }
    std::vector<Clock::time_point> const &Stamps() const { return m_stamps; }

private:
    GameRunner *m_view;
    std::vector<Press> m_presses;
    int m_frame = 0;
    bool m_measuring = false;
    std::vector<Clock::time_point> m_stamps;
};

struct Measurement {
    double seconds = 0;
    double processorSeconds = 0;
    double consoleRate = 0;
    bool paused = false;
    std::vector<Clock::time_point> stamps;
};

void Report(Measurement const &m)
{
    std::vector<double> intervals;
    for (size_t i = 1; i < m.stamps.size(); ++i)
        intervals.push_back(std::chrono::duration<double, std::milli>(m.stamps[i] - m.stamps[i - 1]).count());
    // Frames over the time from the first stamp to the last: a count over
    // the whole span could be a frame off either way.
    double const span = m.stamps.size() > 1 ? std::chrono::duration<double>(m.stamps.back() - m.stamps.front()).count() : 0;
    double const rate = span > 0 ? (m.stamps.size() - 1) / span : 0;
    std::printf("frame_rate: %.3f frames/s\n", rate);
    std::printf("console_rate: %.4f frames/s\n", m.consoleRate);
    // A paused game runs no frame: its rate is no error.
    if (m.paused)
        std::printf("paused: the game was paused over the whole span, so no frame ran; the processor time is what "
                    "a paused game costs\n");
    else if (m.consoleRate > 0)
        std::printf("frame_rate_error: %.3f %%\n", std::fabs(rate - m.consoleRate) * 100.0 / m.consoleRate);
    if (!intervals.empty()) {
        double sum = 0;
        for (double i : intervals)
            sum += i;
        double const mean = sum / intervals.size();
        double squares = 0;
        size_t within = 0;
        for (double i : intervals) {
            squares += (i - mean) * (i - mean);
            within += std::fabs(i - mean) <= kWithinMs;
        }
        std::printf("interval_mean: %.3f ms\n", mean);
        std::printf("interval_stddev: %.3f ms\n", std::sqrt(squares / intervals.size()));
        std::printf("intervals_within_2ms: %.1f %%\n", within * 100.0 / intervals.size());
        std::printf("interval_max: %.3f ms\n", *std::max_element(intervals.begin(), intervals.end()));
    }
    std::printf("processor_time: %.1f ms/s\n", m.seconds > 0 ? m.processorSeconds * 1000.0 / m.seconds : 0);
    std::printf("processor_share: %.2f %%\n", m.seconds > 0 ? m.processorSeconds * 100.0 / m.seconds : 0);
}

} // namespace

int main(int argc, char **argv)
{
    bool paused = false;
    bool stats = false;
    enum class Sound { Defaults, On, Off } sound = Sound::Defaults;
    std::vector<Press> presses;
    std::vector<char const *> rest;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--paused") == 0) {
            paused = true;
        } else if (std::strcmp(argv[i], "--stats") == 0) {
            stats = true;
        } else if (std::strcmp(argv[i], "--sound") == 0) {
            sound = Sound::On;
        } else if (std::strcmp(argv[i], "--silent") == 0) {
            sound = Sound::Off;
        } else if (std::strcmp(argv[i], "--press") == 0) {
            Press press;
            usage |= i + 1 >= argc || !RunRom::ReadPress(QString::fromLocal8Bit(argv[++i]), press);
            presses.push_back(press);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (usage || rest.empty() || rest.size() > 2) {
        std::fprintf(stderr, "usage: bench_play [--paused] [--stats] [--sound | --silent] [--press FRAME:KEY[:FRAMES]]... IMAGE [SECONDS]\n");
        return 2;
    }
    QString const image = QDir::current().absoluteFilePath(QString::fromLocal8Bit(rest[0]));
    double const seconds = rest.size() > 1 ? std::atof(rest[1]) : 20.0;
    if (!QFileInfo::exists(image) || !(seconds > 0)) {
        std::fprintf(stderr, "bench_play: needs an image that exists and a positive time\n");
        return 2;
    }

    QTemporaryDir config;
    qputenv("QUINTAR_CONFIG_DIR", config.path().toLocal8Bit());
    int qtArgc = 1;
    Application app(qtArgc, argv);
    app.SetInstanceName(QStringLiteral("Quintar.bench_play.%1").arg(QCoreApplication::applicationPid()));

    Measurement m;
    std::unique_ptr<StampingRunner> stamping;
    CGameLoop *loop = nullptr;
    double processorStart = 0;
    Clock::time_point start;

    auto measure = [&] {
        if (paused)
            ourEngine->UserPause();
        m.paused = paused;
        ZorvanEngine::Module *module = ourEngine->GetActiveModule();
        if (module && module->GetVideo())
            m.consoleRate = module->GetVideo()->m_frameRate;
        stamping->StartMeasuring();
        processorStart = ProcessorSeconds();
        start = Clock::now();
        QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
            m.processorSeconds = ProcessorSeconds() - processorStart;
            m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            m.stamps = stamping->Stamps();
            loop->Quit(0);
        });
    };
    // Timers run inside the program's own loop: once the game plays (the
    // program opens the file after its window is shown), it settles, then
    // the measured span begins.
    QTimer started;
    QObject::connect(&started, &QTimer::timeout, [&] {
        loop = dynamic_cast<CGameLoop *>(app.GetAppModule().GetMessageLoop());
        if (!loop || !loop->GetGameRunner() || !ourEngine || !ourEngine->IsRunning())
            return;
        started.stop();
        if (stats) {
            ourEngine->GetSettings().Set(L"Debug", true, true);
            ourEngine->UpdateSettings();
        }
        if (ZorvanEngine::Module *module = ourEngine->GetActiveModule()) {
            if (sound != Sound::Defaults && module->GetSound()) {
                ourEngine->GetSettings().Set(L"Sound", sound == Sound::On, false);
                module->GetSettings().Set(L"Sound", sound == Sound::On, false);
                module->GetSound()->UpdateSettings();
            }
            for (Press &press : presses) {
                press.virtualKey = RunRom::ResolveKey(*module, press.key);
                if (press.virtualKey < 0)
                    std::fprintf(stderr, "bench_play: %s: not a key of the module\n", press.key.toLocal8Bit().constData());
            }
        }
        stamping = std::make_unique<StampingRunner>(loop->GetGameRunner(), presses);
        loop->SetGameRunner(stamping.get());
        QTimer::singleShot(kSettleMs, measure);
    });
    started.start(50);
    QTimer::singleShot(kGiveUpMs, [&] {
        if (started.isActive()) {
            std::fprintf(stderr, "bench_play: the game did not start\n");
            started.stop();
            if (auto *l = dynamic_cast<CGameLoop *>(app.GetAppModule().GetMessageLoop()))
                l->Quit(1);
        }
    });

    int const result = app.Run(image);
    if (result != 0 || m.seconds == 0) {
        std::fprintf(stderr, "bench_play: the run did not finish\n");
        return 1;
    }
    Report(m);
    return 0;
}
