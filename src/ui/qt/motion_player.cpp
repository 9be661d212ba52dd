#include "ui/qt/motion_player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QTransform>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstdio>
#include <mutex>
#include <string_view>

#include "base/unique_fd.h"
#include "media/quicktime_headers.h"

namespace pairwell {
namespace {

constexpr int kProgressCheckMs = 250;
// How much longer than the movie lasts its position may stand still before the playing ends.
constexpr qint64 kStandingStillMs = 1000;

// Warnings of Qt Multimedia's that say it works as this program means it to: frames converted to
// pictures on the processor (which the views paint), and no sound server (the movie then plays
// without sound).
constexpr std::string_view kExpectedWarnings[] = {
    "QRhi* initializeRHI(QRhi*) : No RHI backend. Using CPU conversion.",
    "PulseAudioService: pa_context_connect() failed",
};

QtMessageHandler nextHandler = nullptr;

void dropExpectedWarnings(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
  if (type == QtWarningMsg) {
    QByteArray text = message.toUtf8();
    for (std::string_view expected : kExpectedWarnings) {
      if (std::string_view(text.constData(), static_cast<std::size_t>(text.size())) == expected) {
        return;
      }
    }
  }
  if (nextHandler != nullptr) {
    nextHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

// Qt 6.4's FFmpeg backend writes its probing of video hardware as uncategorised debug lines (later
// versions under qt.multimedia.ffmpeg), and FFmpeg itself what its probes did not find. None of it
// is for a user: failures reach the window through the player's errors. A user's own
// QT_LOGGING_RULES still win over these rules. Done before the first player is made, which loads
// the backend.
void silenceMediaLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    media::silenceFfmpeg();
    QLoggingCategory::setFilterRules(
        QStringLiteral("default.debug=false\n"
                       "qt.multimedia.ffmpeg*.debug=false\n"
                       "qt.multimedia.ffmpeg*.info=false"));
    nextHandler = qInstallMessageHandler(&dropExpectedWarnings);
  });
}

QMediaPlayer* quietPlayer(QObject* parent) {
  silenceMediaLibraries();
  return new QMediaPlayer(parent);
}

}  // namespace

MotionPlayer::MotionPlayer(QObject* parent)
    : QObject(parent),
      player_(quietPlayer(this)),
      sink_(new QVideoSink(this)),
      audio_(new QAudioOutput(this)),
      progressCheck_(new QTimer(this)) {
  player_->setVideoSink(sink_);
  progressCheck_->setInterval(kProgressCheckMs);
  connect(progressCheck_, &QTimer::timeout, this, &MotionPlayer::checkProgress);
  // The backend hands frames out on its own thread; each is taken on this one, unless the player
  // has since been given another movie: frames of the one before still on their way are dropped.
  connect(
      sink_, &QVideoSink::videoFrameChanged, this,
      [this](const QVideoFrame& frame) {
        int source = source_.load();
        QMetaObject::invokeMethod(
            this,
            [this, frame, source] {
              if (source == source_.load()) {
                takeFrame(frame);
              }
            },
            Qt::QueuedConnection);
      },
      Qt::DirectConnection);
  connect(player_, &QMediaPlayer::positionChanged, this, [this] {
    if (playing_) {
      checkProgress();
    }
  });
  connect(player_, &QMediaPlayer::mediaStatusChanged, this,
          [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia) {
              finish();
            } else if (status == QMediaPlayer::InvalidMedia) {
              if (playing_) {
                emit failed();
              }
              finish();
            }
          });
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
    if (error != QMediaPlayer::NoError && playing_) {
      emit failed();
      finish();
    }
  });
}

MotionPlayer::~MotionPlayer() {
  playing_ = false;
  player_->stop();
  // The player reads the file until its source is gone.
  player_->setSourceDevice(nullptr);
}

void MotionPlayer::takeFrame(const QVideoFrame& frame) {
  if (!frame.isValid()) {
    return;
  }
  QImage picture = frame.toImage();
  if (picture.isNull()) {
    return;
  }
  if (playing_) {
    showFrame(std::move(picture));
  } else if (player_->playbackState() == QMediaPlayer::PausedState) {
    // Decoded while prepared: kept for the moment it plays.
    firstFrame_ = std::move(picture);
  }
}

bool MotionPlayer::load(const QByteArray& movie) {
  // Without a source the backend's threads are gone: what they handed out before is stale.
  player_->setSourceDevice(nullptr);
  ++source_;
  file_.reset();
  loaded_.clear();
  firstFrame_ = QImage();
  shape_ = {};
  // Opened by its bytes, never through a URL that would have to spell them in text; a link is not
  // followed out of the library.
  UniqueFd fd(::open(movie.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  shape_ = media::readMovieShape(fd.get());
  auto file = std::make_unique<QFile>();
  if (!file->open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    return false;
  }
  fd.release();
  file_ = std::move(file);
  loaded_ = movie;
  // The name only hints at the kind of file; the player reads the open file.
  player_->setSourceDevice(file_.get(), QUrl(QStringLiteral("movie.mov")));
  return true;
}

void MotionPlayer::useSound(Sound sound) {
  // Without an output device the movie plays without sound rather than not at all.
  bool audible = sound == Sound::on && !QMediaDevices::audioOutputs().isEmpty();
  QAudioOutput* output = audible ? audio_ : nullptr;
  if (player_->audioOutput() != output) {
    player_->setAudioOutput(output);
  }
}

void MotionPlayer::prepare(const QByteArray& movie, Sound sound) {
  if (playing_) {
    return;
  }
  if (loaded_ == movie && player_->playbackState() == QMediaPlayer::PausedState &&
      player_->position() == 0) {
    return;
  }
  if (!load(movie)) {
    return;
  }
  useSound(sound);
  // Paused at the start, the player decodes the first frame and readies its output.
  player_->pause();
}

void MotionPlayer::play(const QByteArray& movie, Sound sound) {
  stop();
  bool prepared = loaded_ == movie && player_->playbackState() == QMediaPlayer::PausedState &&
                  player_->position() == 0;
  playing_ = true;
  lastPosition_ = -1;
  sinceProgress_.invalidate();
  // A movie found broken while it was prepared is not tried again.
  bool broken = loaded_ == movie && (player_->mediaStatus() == QMediaPlayer::InvalidMedia ||
                                     player_->error() != QMediaPlayer::NoError);
  if (broken || (!prepared && !load(movie))) {
    emit failed();
    finish();
    return;
  }
  useSound(sound);
  progressCheck_->start();
  if (prepared && !firstFrame_.isNull()) {
    showFrame(firstFrame_);
  }
  firstFrame_ = QImage();
  player_->play();
}

void MotionPlayer::showFrame(QImage picture) {
  if (!sinceProgress_.isValid()) {
    sinceProgress_.start();
  }
  if (shape_.clockwiseTurn != 0) {
    picture = picture.transformed(QTransform().rotate(shape_.clockwiseTurn));
  }
  emit frameReady(std::move(picture));
}

void MotionPlayer::checkProgress() {
  // Before its first frame a movie is still being opened, which takes long on a busy computer.
  if (!playing_ || !shape_.length || !sinceProgress_.isValid()) {
    return;
  }
  qint64 length = std::chrono::duration_cast<std::chrono::milliseconds>(*shape_.length).count();
  qint64 position = player_->position();
  // Past the samples' length every frame has been shown, whatever the headers claim.
  if (position > length) {
    stop();
    return;
  }
  if (position != lastPosition_) {
    lastPosition_ = position;
    sinceProgress_.start();
  } else if (sinceProgress_.elapsed() > length + kStandingStillMs) {
    // Standing still for longer than the whole movie lasts: the player waits for frames that
    // the samples do not hold.
    stop();
  }
}

void MotionPlayer::stop() {
  if (playing_) {
    player_->stop();
    finish();
  }
}

void MotionPlayer::finish() {
  if (!playing_) {
    return;
  }
  playing_ = false;
  progressCheck_->stop();
  emit ended();
}

}  // namespace pairwell
