// The service-entry-sheet client: requests handed to workers, their answers delivered on the
// user-interface thread by the poll timer, the login whenever a request lacks a session.
#include "tender/signer/service/lerf_soap.h"

#include <QIODevice>
#include <QLabel>
#include <QLineEdit>

#include "tender/signer/service/get_file_dlg.h"
#include "tender/signer/service/leb_upload_request.h"
#include "tender/signer/service/lerf_state.h"
#include "tender/signer/service/lerf_workers.h"
#include "tender/signer/service/login_dlg.h"
#include "tender/signer/service/proxy_settings.h"

namespace tenmark {
namespace {

constexpr int kProxyAuthenticationRequired = 407;
constexpr int kProgressMaximum = 100;

}  // namespace

// Clears the session, so that the first finished request finds none and brings up the login. The
// login dialog's label follows errorTextChanged and thus shows the last fault text.
LerfSoap::LerfSoap(QObject* parent) : LerfSoapInterface(parent) {
  setLerfProxySettings(readProxySettings());
  setLerfSessionId(QString());
  m_loginDlg = std::make_unique<LoginDlgImpl>();
  m_loginThread = std::make_unique<LoginThread>();
  m_checkUpdateThread = std::make_unique<CheckUpdateThread>();
  m_getFileThread = std::make_unique<GetFileThread>();
  m_putLebThread = std::make_unique<PutLebThread>();
  m_getFileDlg = std::make_unique<GetFileDlgImpl>();
  m_timer = new QTimer(this);
  connect(m_timer, &QTimer::timeout, this, &LerfSoap::handleProcess);
  connect(this, &LerfSoapInterface::errorTextChanged, m_loginDlg->textLabelError, &QLabel::setText);
}

// Waits for each worker, because destroying a Qt thread object that is still running is fatal.
// This can block until a call in progress returns.
LerfSoap::~LerfSoap() {
  m_timer->stop();
  for (LerfThread* worker : {static_cast<LerfThread*>(m_loginThread.get()),
                             static_cast<LerfThread*>(m_checkUpdateThread.get()),
                             static_cast<LerfThread*>(m_getFileThread.get()),
                             static_cast<LerfThread*>(m_putLebThread.get())})
    worker->wait();
}

// Starting an active QTimer restarts its interval, so a quick series of requests could otherwise
// keep putting off the next tick.
void LerfSoap::startPolling() {
  if (!m_timer->isActive()) m_timer->start(kPollMilliseconds);
}

// A worker that has just set Finished may still be leaving run(); start() would then be ignored.
void LerfSoap::startWorker(LerfThread& worker) {
  worker.wait();
  worker.start();
}

bool LerfSoap::loginUnderWay() const {
  const int state = m_loginThread->state();
  return state == LerfThread::Waiting || state == LerfThread::Running;
}

void LerfSoap::checkUpdate(QString importId, void* aux) {
  m_checkUpdateThread->setRequest(importId, aux);
  // Set before the worker starts; set afterwards, it could overwrite a state that the worker has
  // already reached.
  m_checkUpdateThread->setState(LerfThread::Waiting);
  startPolling();
  startWorker(*m_checkUpdateThread);
}

void LerfSoap::getFile(QString importId, QIODevice* target) {
  m_getFileThread->setRequest(importId, target);
  m_getFileThread->setState(LerfThread::Waiting);
  startPolling();
  startWorker(*m_getFileThread);
}

// Reads the whole device now, so the queued request does not depend on it later. A device that
// cannot be opened raises LerfDeviceError before anything is queued.
void LerfSoap::putLeb(QString importId, QIODevice* source, void* aux) {
  if (!source->isOpen() && !source->open(QIODevice::ReadOnly)) throw LerfDeviceError();
  // A random-access device is read from its beginning wherever it stood; a sequential one cannot
  // seek and gives what is left.
  if (!source->isSequential()) source->seek(0);
  auto request = std::make_unique<LebUploadRequest>();
  request->importId = importId;
  request->contents = source->readAll();
  request->aux = aux;
  m_lebQueue.push_back(std::move(request));
  // Starts at once when the worker has no request or is idle. Otherwise the entry waits until
  // handleProcess has delivered the answer before it.
  if (!m_putLebThread->current() || m_putLebThread->state() == LerfThread::Idle) startNextLebUpload();
}

// The upload in progress has already left the queue and is not counted.
int LerfSoap::pendingLebUploads() { return static_cast<int>(m_lebQueue.size()); }

void LerfSoap::startNextLebUpload() {
  if (m_lebQueue.empty()) {
    m_putLebThread->setState(LerfThread::Idle);
    return;
  }
  // The previous run must have ended before the request it works on is replaced.
  m_putLebThread->wait();
  m_putLebThread->setCurrent(std::move(m_lebQueue.front()));
  m_lebQueue.pop_front();
  m_putLebThread->setState(LerfThread::Waiting);
  startPolling();
  startWorker(*m_putLebThread);
}

// Stops the timer before the modal dialog, whose event loop would otherwise let ticks through.
// Accepting the dialog starts polling again.
void LerfSoap::login() {
  m_timer->stop();
  emit progress(0);
  m_progress = 0;
  if (m_loginDlg->exec() != QDialog::Accepted) {
    m_loginThread->setState(LerfThread::Idle);
    m_checkUpdateThread->setState(LerfThread::Idle);
    m_putLebThread->setState(LerfThread::Idle);
    m_timer->stop();
    return;
  }
  m_loginThread->setCredentials(m_loginDlg->userName(), m_loginDlg->password());
  m_loginThread->setState(LerfThread::Waiting);
  startPolling();
  startWorker(*m_loginThread);
}

// Only drops the session held here. The next request that finishes without one leads back to the
// login.
void LerfSoap::logout() {
  setLerfSessionId(QString());
  emit stateChanged(QString());
}

void LerfSoap::setEntryPoint(QString url) { setLerfEntryPoint(url); }

// Borrows the login dialog, emptied first so that the service credentials are not offered to the
// proxy. Cancelling also clears the stored proxy credentials.
bool LerfSoap::askProxyLogin() {
  m_loginDlg->textLabelError->setText(tr("Proxy server login"));
  m_loginDlg->lineEditName->clear();
  m_loginDlg->lineEditPwd->clear();
  if (m_loginDlg->exec() != QDialog::Accepted) {
    setLerfProxyCredentials(QString(), QString());
    return false;
  }
  setLerfProxyCredentials(m_loginDlg->lineEditName->text(), m_loginDlg->lineEditPwd->text());
  return true;
}

// Runs on each timer tick. The login result is handled first, since a new session lets waiting
// workers resume; then each finished worker's answer is delivered, and last the progress and the
// timer are updated.
void LerfSoap::handleProcess() {
  if (m_loginThread->state() == LerfThread::Finished) {
    emit errorTextChanged(m_loginThread->faultString());
    // Takes the outcome once; left at Finished, it would be handled again on the next tick.
    m_loginThread->setState(LerfThread::Delivered);
    const QString session = lerfSessionId();
    // A null string marks the missing session, the same value that logout stores.
    if (!session.isNull()) {
      emit stateChanged(session);
      m_loginDlg->setOkText(QStringLiteral("Ok"));
      // These workers still hold the requests that lacked a session and now run them again.
      for (LerfThread* worker : {static_cast<LerfThread*>(m_checkUpdateThread.get()),
                                 static_cast<LerfThread*>(m_getFileThread.get()),
                                 static_cast<LerfThread*>(m_putLebThread.get())})
        if (worker->state() == LerfThread::Waiting) startWorker(*worker);
    } else if (m_loginThread->httpStatus() == kProxyAuthenticationRequired) {
      if (askProxyLogin()) {
        // The login again with the service credentials the worker keeps; its outcome comes at
        // a later tick.
        m_loginThread->setState(LerfThread::Waiting);
        startPolling();
        startWorker(*m_loginThread);
        return;
      }
    } else {
      emit stateChanged(QString());
      m_loginDlg->setOkText(QStringLiteral("Retry"));
      // The dialog opens again with the fault text emitted above, and this repeats after each
      // failed login until one succeeds or the user cancels.
      login();
    }
  }

  // A worker that ended without a session waits for the next login; one login at a time.
  auto waitForLogin = [this](LerfThread& worker) {
    worker.setState(LerfThread::Waiting);
    emit stateChanged(QString());
    // If an update check and an upload both end without a session, the first opens the dialog, and
    // the second only waits as long as that login is waiting or running.
    if (!loginUnderWay()) login();
  };

  if (m_checkUpdateThread->state() == LerfThread::Finished) {
    if (!lerfSessionId().isNull()) {
      // Set before the signal, so that a slot which starts another check has its Waiting state
      // left alone.
      m_checkUpdateThread->setState(LerfThread::Delivered);
      QString code = m_checkUpdateThread->faultCode();
      QString result = code.isEmpty() ? m_checkUpdateThread->resultText() : m_checkUpdateThread->faultString();
      void* aux = m_checkUpdateThread->aux();
      emit checkUpdateResponsed(code, result, aux);
    } else {
      waitForLogin(*m_checkUpdateThread);
    }
  }

  if (m_getFileThread->state() == LerfThread::Finished) {
    if (!lerfSessionId().isNull()) {
      m_getFileThread->setState(LerfThread::Delivered);
      QString code = m_getFileThread->faultCode();
      QString result = m_getFileThread->faultString();
      emit getFileResponsed(code, result);
    } else {
      waitForLogin(*m_getFileThread);
    }
  }

  if (m_putLebThread->state() == LerfThread::Finished) {
    if (!lerfSessionId().isNull()) {
      m_putLebThread->setState(LerfThread::Delivered);
      QString code = m_putLebThread->faultCode();
      QString result = code.isEmpty() ? m_putLebThread->resultText() : m_putLebThread->faultString();
      // Takes the request out of the worker, leaving it free for the next one; the request itself
      // is deleted at the end of this block.
      const auto finished = m_putLebThread->takeCurrent();
      void* aux = finished ? finished->aux : nullptr;
      emit putLebResponsed(code, result, aux);
      startNextLebUpload();
    } else {
      waitForLogin(*m_putLebThread);
    }
  }

  emit progress(m_progress);
  // A sign of activity, not a measured share: the value climbs by one per tick from 0 to 100 and
  // starts over.
  if (++m_progress > kProgressMaximum) m_progress = 0;

  auto busy = [](const LerfThread& worker) {
    return worker.state() == LerfThread::Waiting || worker.state() == LerfThread::Running;
  };
  // Queued uploads keep the timer alive even between two runs. Once it has stopped, the next
  // request starts it again through startPolling.
  if (!busy(*m_loginThread) && !busy(*m_checkUpdateThread) && !busy(*m_getFileThread) &&
      !busy(*m_putLebThread) && m_lebQueue.empty()) {
    m_timer->stop();
    emit progress(0);
    m_progress = 0;
  }
}

}  // namespace tenmark
