#include "sign_in_window.h"

#include "ui/app_context.h"

frmLogin::frmLogin(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("frmLogin"));
}
