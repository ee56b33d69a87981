#include "current_user_card.h"

#include "ui/app_context.h"

frmSplash1::frmSplash1(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("frmSplash1"));
}
