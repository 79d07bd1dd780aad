// One service-entry sheet queued for upload: its import id, its bytes and the caller's context.
#pragma once

#include <QByteArray>
#include <QString>

namespace tenmark {

struct LebUploadRequest {
  QString importId;
  QByteArray contents;  // the whole source device, read when the request is queued
  void* aux = nullptr;  // handed back with the answer
};

}  // namespace tenmark
