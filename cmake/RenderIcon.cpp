// tessary-render-icon <image> <icons folder> <name> <size>...: the build's own tool that writes the
// image at each size as <icons folder>/hicolor/<size>x<size>/apps/<name>.png, the icon theme's
// layout. Qt's smooth scaling averages the source pixels that fall in each target pixel, so the
// small sizes stay clean without a tool of the desktop's.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: tessary-render-icon <image> <icons folder> <name> <size>...\n", stderr);
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull() || source.width() != source.height()) {
        std::fprintf(stderr, "tessary-render-icon: %s is not a square image\n", argv[1]);
        return 1;
    }
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int index = 4; index < argc; ++index) {
        bool ok = false;
        const int side = QString::fromLatin1(argv[index]).toInt(&ok);
        if (!ok || side < 1 || side > image.width()) {
            std::fprintf(stderr, "tessary-render-icon: size %s is not between 1 and %d\n", argv[index], image.width());
            return 1;
        }
        const QString sizeFolder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(side);
        const QImage scaled =
            side == image.width() ? image : image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString file = sizeFolder + u'/' + name + QStringLiteral(".png");
        if (!QDir().mkpath(sizeFolder) || !scaled.save(file, "PNG")) {
            std::fprintf(stderr, "tessary-render-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
