/*
 * Builds the About dialog in its constructor: a large app icon next to the product name and
 * version, a fixed description, a clickable link to the product site, and an OK button that
 * accepts the dialog. The layout is fixed-size, so the dialog takes exactly the size its contents
 * need.
 */
#include "app/ui/AboutDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/GlobalObject.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"

namespace qv::ui {

TfrmAbout::TfrmAbout(const TGlobalObject& global, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About"));
  setModal(true);

  auto* logo = new QLabel(this);
  logo->setPixmap(DrawIcon(TIcon::App, 64));
  logo->setAlignment(Qt::AlignTop);
  auto* name =
      new QLabel(QString::fromStdString(global.ProductName() + global.VersionText()).trimmed(), this);
  name->setObjectName(QStringLiteral("lblProduct"));
  QFont big = name->font();
  // The name is three points larger than the label's default size, and bold.
  big.setPointSize(big.pointSize() + 3);
  big.setBold(true);
  name->setFont(big);
  auto* about = new QLabel(QStringLiteral("Converts video and audio files to MP4, MPEG, AVI, WMV, DV,\n"
                                          "MP3, AAC, M4A, WMA, WAV, Ogg Vorbis and AC-3."),
                           this);
  const QString url = QString::fromStdString(global.WebsiteUrl());
  // The URL is HTML-escaped so that characters such as & or quotes cannot break the rich-text
  // link; the escaped text serves as both the target and the shown text.
  auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()), this);
  link->setObjectName(QStringLiteral("lblWebsite"));
  link->setTextFormat(Qt::RichText);
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // Activating the link passes the URL to OpenExternal rather than navigating inside the label.
  connect(link, &QLabel::linkActivated, this, [](const QString& href) { OpenExternal(QUrl(href)); });

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->setSpacing(8);
  text->addWidget(name);
  text->addWidget(about);
  text->addWidget(link);
  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  top->addWidget(logo);
  // A stretch factor of 1 lets the text column take the width beside the logo.
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 14);
  layout->setSpacing(14);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // SetFixedSize fixes the dialog at its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace qv::ui
