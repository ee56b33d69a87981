#include "change_password_dialog.h"

#include "ui/app_context.h"

Dialog1::Dialog1(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("Dialog1"));
}

void Dialog1::FillNameList() {}
