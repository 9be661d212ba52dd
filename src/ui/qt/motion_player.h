#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace pairwell {

enum class Sound { on, muted };

// Plays a Live Photo's movie once, handing out its frames as pictures for the views to paint
// (the video widgets' own drawing is unreliable without a GPU). Sound goes to the default output
// where there is one; without any the movie plays silently all the same.
class MotionPlayer : public QObject {
  Q_OBJECT

 public:
  explicit MotionPlayer(QObject* parent = nullptr);
  ~MotionPlayer() override;

  // Plays `movie` (a path) from its start, ending what played before.
  void play(const QByteArray& movie, Sound sound);
  // Ends the playing; `ended` follows when something played.
  void stop();
  bool isPlaying() const { return playing_; }

 signals:
  void frameReady(QImage frame);
  // The movie ended, was stopped, or failed (after `failed`): the still comes back.
  void ended();
  // The movie could not be played.
  void failed();

 private:
  void finish();

  QMediaPlayer* player_;
  QVideoSink* sink_;
  QAudioOutput* audio_;
  bool playing_ = false;
};

}  // namespace pairwell
