#include "app/studio_startup.h"

#include <memory>
#include <string>

#include <QApplication>
#include <QSocketNotifier>

#include "app/studio_app.h"
#include "app/studio_window.h"
#include "session/live_session.h"

#if defined(__unix__) || defined(__APPLE__)
#include <csignal>
#include <unistd.h>
#define OXA_QUIT_SIGNALS 1
#endif

namespace oxa {

namespace {

#ifdef OXA_QUIT_SIGNALS
// SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C in the terminal) close
// the window like its close button, so a take being recorded is kept. The
// handler may only write to a pipe; the event loop reads it. A signal handler
// carries no context, hence this one file-level pipe.
int quitPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int) {
    const char byte = 1;
    const ssize_t written = ::write(quitPipe[1], &byte, 1);
    (void)written;
}

class QuitSignals {
public:
    explicit QuitSignals(QWidget& window) {
        if (::pipe(quitPipe) != 0) return;
        notifier_ = std::make_unique<QSocketNotifier>(quitPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &window, [&window] {
            char byte = 0;
            const ssize_t got = ::read(quitPipe[0], &byte, 1);
            (void)got;
            window.close();
        });
        struct sigaction action = {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
    }
    ~QuitSignals() {
        if (!notifier_) return;
        for (int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
        notifier_.reset();
        ::close(quitPipe[0]);
        ::close(quitPipe[1]);
        quitPipe[0] = quitPipe[1] = -1;
    }
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
#endif

} // namespace

int runStudio(StudioApp& app, const std::filesystem::path& dataRoot) {
    if (!openStudioSession(app, dataRoot)) return 1;

    int code = 0;
    {
        StudioWindow window(app);
#ifdef OXA_QUIT_SIGNALS
        QuitSignals quitSignals(window);
#endif
        window.show();
        // The device opens on its own thread; a missing device leaves the
        // studio running without sound.
        app.audio.startInBackground(app.session);
        code = QApplication::exec();
        // Joins the start-up thread first, then closes the device, while the
        // session is still whole.
        app.audio.stop();
    }
    app.session.shutdown();
    return code;
}

} // namespace oxa
