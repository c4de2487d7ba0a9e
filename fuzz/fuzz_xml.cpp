// XML from outside (pupil files, grade archives, report templates): the checked parse into a tree.
#include <QDomDocument>

#include "fuzz/FuzzSupport.h"
#include "platform/sys/XmlFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QDomDocument doc;
  QString error;
  sys::parseXml(fuzz::bytes(data, size), doc, error);
  return 0;
}
