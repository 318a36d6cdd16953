// Qt Test (its module header brings all of Qt Core) on top of the floor's
// headers.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
