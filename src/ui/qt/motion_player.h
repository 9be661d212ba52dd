#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>

#include "media/movie_shape.h"

class QAudioOutput;
class QFile;
class QMediaPlayer;
class QTimer;
class QVideoFrame;
class QVideoSink;

namespace pairwell {

enum class Sound { on, muted };

// Plays a Live Photo's movie once, handing out its frames upright as pictures for the views to
// paint (the video widgets' own drawing is unreliable without a GPU, and Qt does not turn the
// frames of a movie filmed upright). Sound goes to the default output where there is one; without
// any the movie plays silently all the same. Qt's and FFmpeg's own messages stay off standard
// error.
class MotionPlayer : public QObject {
  Q_OBJECT

 public:
  explicit MotionPlayer(QObject* parent = nullptr);
  ~MotionPlayer() override;

  // Readies `movie` (a path, any bytes) to be played next with `sound`: opened, its first frame
  // decoded and the sound output made, so that play() shows that frame at once. Does nothing
  // while a movie plays; what it cannot open is left for play() to report.
  void prepare(const QByteArray& movie, Sound sound);
  // Plays `movie` (a path, any bytes) from its start to its last frame, ending what played
  // before. It ends by its samples' length however long its headers say it is.
  void play(const QByteArray& movie, Sound sound);
  // Ends the playing; `ended` follows when something played.
  void stop();
  bool isPlaying() const { return playing_; }
  // Whether the movie prepared last has its first frame decoded, to show the moment it plays.
  bool isReady() const { return !playing_ && !firstFrame_.isNull(); }

 signals:
  void frameReady(QImage frame);
  // The movie ended, was stopped, or failed (after `failed`): the still comes back.
  void ended();
  // The movie could not be played.
  void failed();

 private:
  // Hands `movie` to the player as an open file, whatever bytes its name holds; false when it
  // cannot be opened as a regular file.
  bool load(const QByteArray& movie);
  void useSound(Sound sound);
  void takeFrame(const QVideoFrame& frame);
  void showFrame(QImage picture);
  // Ends the playing when its position has passed the samples' length, or has stood still
  // longer than the movie lasts.
  void checkProgress();
  void finish();

  QMediaPlayer* player_;
  QVideoSink* sink_;
  QAudioOutput* audio_;
  QTimer* progressCheck_;
  std::unique_ptr<QFile> file_;
  // The movie in the player, and what its headers say.
  QByteArray loaded_;
  media::MovieShape shape_;
  // The first frame, decoded while prepared, shown as soon as it plays.
  QImage firstFrame_;
  bool playing_ = false;
  // Counts the movies handed to the player, to tell their frames apart.
  std::atomic<int> source_{0};
  // Since the position last moved, from the first frame shown.
  QElapsedTimer sinceProgress_;
  qint64 lastPosition_ = -1;
};

}  // namespace pairwell
