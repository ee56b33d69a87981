#include "splash_window.h"

#include "ui/app_context.h"

frmSplash::frmSplash(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("frmSplash"));
}
