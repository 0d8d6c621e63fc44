/*
 * Runs one image headless through an engine and reports its frame rate. RunImage checks the file,
 * installs a sound recorder when a WAV is wanted, opens the image, resolves each press to a
 * virtual key, then hands the module to RunFrames. RunFrames runs frame 0 untimed and then the
 * timed frames, sending key presses by frame number, starting the clock and the recording at frame
 * 1, and writing an MD5 line per frame when asked. LastShownFrame picks the surface shown before
 * the last flip and crops it; both the hashes and the PNG read it.
 */
#include "tools/runrom/ImageRun.h"

#include "common/zorvan/Console.h"
#include "engine/BaseSound.h"
#include "engine/BaseVideo.h"
#include "engine/SoundRecorder.h"
#include "engine/Engine.h"
#include "engine/Module.h"
#include "engine/QtString.h"
#include "platform/ondrel/Input.h"
#include "platform/ondrel/Surface.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace RunRom {

namespace {

// A press with its key resolved for the running module.
struct HeldKey {
    int virtualKey;
    int first; // the first frame it is down
    int end;   // the first frame it is up again
};

void PrintConsole()
{
    char const *text = Zorvan::getConsole();
    // An empty console prints nothing; otherwise a newline is added only when the text lacks one.
    if (*text)
        std::fprintf(stderr, "%s%s", text, text[std::strlen(text) - 1] == '\n' ? "" : "\n");
}

// One line for a frame: its number and the MD5 of the picture last shown
// (its pixels only), so two builds can be compared frame by frame.
void WriteFrameHash(std::FILE *out, int frame, ZorvanEngine::Module &module)
{
    QImage const picture = module.GetVideo() ? LastShownFrame(*module.GetVideo()) : QImage();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Rows are hashed one by one over width times bytes per pixel, so any scanline padding stays
    // out of the hash; 256 pixels at depth 32 hash 1024 bytes a row.
    for (int y = 0; y < picture.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<char const *>(picture.constScanLine(y)),
                                    picture.width() * (picture.depth() / 8)));
    // A null picture (no video, or nothing shown yet) prints "-" instead of the hash of no data.
    std::fprintf(out, "%d %s\n", frame, picture.isNull() ? "-" : hash.result().toHex().constData());
}

// Runs frame 0 untimed, then `timed` frames, recording the sound of those;
// the number of timed frames run (fewer when the machine quits) and their
// seconds.
int RunFrames(ZorvanEngine::Module &module, Ondrel::Input *input, std::vector<HeldKey> const &keys, int timed,
              ZorvanEngine::SoundRecorder &recorder, std::FILE *hashes, double &seconds)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    int frame = 0;
    // The loop bound is inclusive: frame 0 is the warm-up and frames 1 to timed are timed, so
    // timed 600 runs 601 frames.
    for (; frame <= timed; ++frame) {
        for (HeldKey const &key : keys) {
            // Keys change on exact frame numbers, before that frame runs; a press at frame 5 for 2
            // frames is down during frames 5 and 6 and up at 7.
            if (input && frame == key.first)
                input->KeyEvent(key.virtualKey, true);
            if (input && frame == key.end)
                input->KeyEvent(key.virtualKey, false);
        }
        // The clock and the recording start just before frame 1, which keeps frame 0's start-up
        // time and sound out.
        if (frame == 1) {
            start = Clock::now();
            recorder.SetRecording(true);
        }
        // The bump makes the count below include the frame that returned false; false at frame 3
        // leaves frame 4 and so 3 timed frames.
        if (!module.RunFrame()) {
            ++frame;
            break;
        }
        if (hashes)
            WriteFrameHash(hashes, frame, module);
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    recorder.SetRecording(false);
    // Every key is released, whether or not its end frame was reached, so none stays down for the
    // next image run on this engine.
    for (HeldKey const &key : keys) {
        if (input)
            input->KeyEvent(key.virtualKey, false);
    }
    // Frame 0 is never counted; a machine that quits on frame 0 gives 0.
    return frame > 1 ? frame - 1 : 0;
}

} // namespace

QImage LastShownFrame(ZorvanEngine::BaseVideo const &video)
{
    Ondrel::Rect const source = video.m_lastSrc;
    Ondrel::Surface const *current = video.m_chain.GetCurrent();
    // An empty source rectangle or no current surface gives a null image, which the callers report
    // as nothing shown.
    if (source.IsEmpty() || !current)
        return QImage();
    // Each shown frame ends with a flip to the other surface of the pair.
    Ondrel::Surface const *shown = current;
    // If the other surface of the pair is missing, the current one is used as it is.
    if (current == video.m_surface1 && video.m_surface0)
        shown = video.m_surface0;
    else if (current == video.m_surface0 && video.m_surface1)
        shown = video.m_surface1;
    return shown->AsImage().copy(source.x, source.y, source.width, source.height);
}

int RunImage(ZorvanEngine::Engine &engine, QString const &image, RunOptions const &options)
{
    QByteArray const imageName = image.toLocal8Bit();
    if (!QFileInfo(image).isFile()) {
        std::fprintf(stderr, "runrom: %s: no such file\n", imageName.constData());
        return 1;
    }
    engine.ResetConsole();
    // Sound opened from here on is recorded, not played.
    ZorvanEngine::SoundRecorder recorder;
    // The destructor clears the recorder on every return, the early ones too, and runs before the
    // local recorder is destroyed, since it is declared after it.
    struct Installed {
        explicit Installed(ZorvanEngine::SoundRecorder *r) { ZorvanEngine::BaseSound::SetRecorder(r); }
        ~Installed() { ZorvanEngine::BaseSound::SetRecorder(nullptr); }
    } const installed(options.wav.isEmpty() ? nullptr : &recorder);
    if (!engine.RunFile(ToZorvanString(image))) {
        PrintConsole();
        std::fprintf(stderr, "runrom: %s: no module could open the image\n", imageName.constData());
        return 1;
    }
    ZorvanEngine::Module &module = *engine.GetActiveModule();

    std::vector<HeldKey> keys;
    for (KeyPress const &press : options.presses) {
        int const virtualKey = ResolveKey(module, press.key);
        // A key the module cannot resolve ends this image with status 2 before any frame runs,
        // after shutting the engine down.
        if (virtualKey < 0) {
            std::fprintf(stderr, "runrom: %s: not a key of the module that runs %s\n",
                         press.key.toLocal8Bit().constData(), imageName.constData());
            engine.Shutdown();
            return 2;
        }
        // end is the first frame the key is up: frame 10 held for 2 frames gives end 12.
        keys.push_back(HeldKey{virtualKey, press.frame, press.frame + press.frames});
    }

    std::FILE *hashes = nullptr;
    // Mode "w" truncates, so each image overwrites the file and only the last image's lines
    // remain.
    if (!options.hashes.isEmpty() && !(hashes = std::fopen(options.hashes.toLocal8Bit().constData(), "w"))) {
        std::fprintf(stderr, "runrom: %s: cannot be written\n", options.hashes.toLocal8Bit().constData());
        engine.Shutdown();
        return 1;
    }
    double seconds = 0;
    int const timed = RunFrames(module, engine.GetInput(), keys, options.frames, recorder, hashes, seconds);
    if (hashes)
        std::fclose(hashes);
    QByteArray const name = QFileInfo(image).completeBaseName().toLocal8Bit();
    // Running short is only noted; the rate below divides the frames actually run by their
    // seconds.
    if (timed < options.frames)
        std::fprintf(stderr, "runrom: %s: the machine stopped after %d of %d timed frames\n", name.constData(),
                     timed, options.frames);
    // A zero duration prints 0.0 instead of dividing by zero.
    std::printf("%s: %.1f frames/s\n", name.constData(), seconds > 0 ? timed / seconds : 0.0);
    std::fflush(stdout);

    int status = 0;
    if (!options.png.isEmpty()) {
        // The picture is taken before engine.Shutdown below, while the module's video is still
        // reached through module.
        QImage const picture = module.GetVideo() ? LastShownFrame(*module.GetVideo()) : QImage();
        if (picture.isNull() || !picture.save(options.png, "PNG")) {
            std::fprintf(stderr, "runrom: %s: %s\n", options.png.toLocal8Bit().constData(),
                         picture.isNull() ? "no frame was shown" : "the picture could not be written");
            status = 1;
        }
    }
    engine.Shutdown();
    // The WAV is written after Shutdown; when it fails, HasSound decides whether to blame the
    // writing or the lack of any mixed sound.
    if (!options.wav.isEmpty() && !recorder.WriteWav(options.wav.toLocal8Bit().toStdString())) {
        std::fprintf(stderr, "runrom: %s: %s\n", options.wav.toLocal8Bit().constData(),
                     recorder.HasSound() ? "the sound could not be written" : "no sound was mixed");
        status = 1;
    }
    return status;
}

} // namespace RunRom
