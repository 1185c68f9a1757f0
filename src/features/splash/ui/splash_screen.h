#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace velmora {

class BackupProgressView;
class SplashController;

// The first screen of every start: the brand mark for at least 2 seconds while the saved sign-in
// and language are read, then the one decision where the start leads.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);
    SplashScreen(std::chrono::milliseconds minimumTime, QWidget *parent = nullptr);
    ~SplashScreen() override;

    SplashController *controller() const { return _controller; }
    // Shown while a restore copies the backup.
    BackupProgressView *restoreProgress() const { return _restoreProgress; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<bool> _askRestore(QString details);
    void _showSnackBar(const QString &message);

    void _placeRestoreProgress();

    SplashController *_controller;
    BackupProgressView *_restoreProgress = nullptr;
    QElapsedTimer _clock;
    QTimer _frames;
};

} // namespace velmora
