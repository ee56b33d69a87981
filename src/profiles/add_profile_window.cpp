#include "add_profile_window.h"

#include "ui/app_context.h"

Form3::Form3(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("Form3"));
}
