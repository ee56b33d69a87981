#include "main_window.h"

#include "ui/app_context.h"

MDIForm1::MDIForm1(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("MDIForm1"));
}
