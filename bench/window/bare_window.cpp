// A bare Qt Widgets window for comparing the window's start-up with: the same title, size and
// place as Curvana's window, a line edit, a check box, a button and a 529 x 353 image that the
// start-up measurement recognises as the first plot (red frame, blue Sin(x) over -10..10).
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

namespace {

constexpr int ImageWidth = 529;
constexpr int ImageHeight = 353;

QImage SinePicture() {
  QImage image(ImageWidth, ImageHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
  for (int x = 0; x < ImageWidth; ++x) {
    image.setPixel(x, 0, red);
    image.setPixel(x, ImageHeight - 1, red);
    const double worldX = -10.0 + 20.0 * x / (ImageWidth - 1);
    const int y = static_cast<int>(std::lround((1.0 - std::sin(worldX) / 10.0) * ImageHeight / 2));
    image.setPixel(x, y, blue);
  }
  for (int y = 0; y < ImageHeight; ++y) {
    image.setPixel(0, y, red);
    image.setPixel(ImageWidth - 1, y, red);
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Curvana 2D ver 4.54");
  window.setFixedSize(751, 431);
  window.move(25, 98);
  auto* picture = new QLabel(&window);
  picture->setGeometry(16, 16, ImageWidth, ImageHeight);
  picture->setPixmap(QPixmap::fromImage(SinePicture()));
  auto* button = new QPushButton("Derivative", &window);
  button->setGeometry(600, 304, 97, 33);
  auto* checkBox = new QCheckBox("Setka", &window);
  checkBox->setGeometry(624, 352, 57, 17);
  checkBox->setChecked(true);
  auto* edit = new QLineEdit("Sin(x)", &window);
  edit->setGeometry(8, 400, 729, 21);
  edit->setFocus();
  window.show();
  return application.exec();
}
