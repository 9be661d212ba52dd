#include "ui/qt/motion_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace pairwell {

MotionPlayer::MotionPlayer(QObject* parent)
    : QObject(parent),
      player_(new QMediaPlayer(this)),
      sink_(new QVideoSink(this)),
      audio_(new QAudioOutput(this)) {
  player_->setVideoSink(sink_);
  connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    if (playing_ && frame.isValid()) {
      QImage picture = frame.toImage();
      if (!picture.isNull()) {
        emit frameReady(picture);
      }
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
}

void MotionPlayer::play(const QByteArray& movie, Sound sound) {
  stop();
  // Without an output device the movie plays without sound rather than not at all.
  bool audible = sound == Sound::on && !QMediaDevices::audioOutputs().isEmpty();
  player_->setAudioOutput(audible ? audio_ : nullptr);
  playing_ = true;
  player_->setSource(QUrl::fromLocalFile(QFile::decodeName(movie)));
  player_->play();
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
  emit ended();
}

}  // namespace pairwell
