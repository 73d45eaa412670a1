// Polylines on the canvas as the views draw their traces: a pen move and one
// LineTo per point, the end pixel of each segment left out. A 1024-point
// trace at pen widths 1, 2 and 3 into a 1011 x 305 picture (the analyser's
// waveform view), and twelve 1900-point traces at width 2 into a 1900 x 600
// picture (the recorder's record view). Beside each figure its rival: the
// same points as one toolkit polyline on the same kind of picture, which
// skips the framework's rules.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "platform/Graphics.h"

using namespace platform;

namespace {

std::vector<TPoint> Trace(int points, int width, int height, int phase)
{
    std::vector<TPoint> t;
    t.reserve(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        const double x = static_cast<double>(i) * (width - 1) / (points - 1);
        const double y = height / 2.0 + height * 0.45 * std::sin(2 * std::numbers::pi * (3.0 * i / points) + phase) +
                         height * 0.02 * std::sin(i * 0.7 + phase);
        t.push_back(TPoint(static_cast<int>(x), static_cast<int>(y)));
    }
    return t;
}

void DrawCanvas(TCanvas& c, const std::vector<TPoint>& t)
{
    c.MoveTo(t[0].X, t[0].Y);
    for (size_t i = 1; i < t.size(); ++i) c.LineTo(t[i].X, t[i].Y);
}

void BM_WaveformCanvas(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    TBitmap picture(1011, 305);
    TCanvas& c = picture.Canvas();
    c.Pen().SetColor(clYellow);
    c.Pen().SetWidth(width);
    const std::vector<TPoint> t = Trace(1024, 1011, 305, 0);
    for (auto _ : state) {
        DrawCanvas(c, t);
        benchmark::DoNotOptimize(c.PenPos());
    }
    state.SetItemsProcessed(state.iterations() * 1023);
}
BENCHMARK(BM_WaveformCanvas)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_WaveformToolkit(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    QImage picture(1011, 305, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPolygon poly;
    for (const TPoint& p : Trace(1024, 1011, 305, 0)) poly << QPoint(p.X, p.Y);
    QPainter painter(&picture);
    QPen pen(Qt::yellow, width, Qt::SolidLine, width == 1 ? Qt::FlatCap : Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    for (auto _ : state) painter.drawPolyline(poly);
    painter.end();
    state.SetItemsProcessed(state.iterations() * 1023);
}
BENCHMARK(BM_WaveformToolkit)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_RecordViewCanvas(benchmark::State& state)
{
    TBitmap picture(1900, 600);
    TCanvas& c = picture.Canvas();
    c.Pen().SetWidth(2);
    std::vector<std::vector<TPoint>> traces;
    for (int k = 0; k < 12; ++k) traces.push_back(Trace(1900, 1900, 600, k));
    for (auto _ : state) {
        for (int k = 0; k < 12; ++k) {
            c.Pen().SetColor(RGB(40 * k % 256, 255 - 20 * k, 90 + 10 * k));
            DrawCanvas(c, traces[static_cast<size_t>(k)]);
        }
        benchmark::DoNotOptimize(c.PenPos());
    }
    state.SetItemsProcessed(state.iterations() * 12 * 1899);
}
BENCHMARK(BM_RecordViewCanvas)->Unit(benchmark::kMillisecond);

void BM_RecordViewToolkit(benchmark::State& state)
{
    QImage picture(1900, 600, QImage::Format_RGB32);
    picture.fill(Qt::black);
    std::vector<QPolygon> traces;
    for (int k = 0; k < 12; ++k) {
        QPolygon poly;
        for (const TPoint& p : Trace(1900, 1900, 600, k)) poly << QPoint(p.X, p.Y);
        traces.push_back(poly);
    }
    QPainter painter(&picture);
    for (auto _ : state) {
        for (int k = 0; k < 12; ++k) {
            painter.setPen(QPen(QColor(90 + 10 * k, 255 - 20 * k, 40 * k % 256), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(traces[static_cast<size_t>(k)]);
        }
    }
    painter.end();
    state.SetItemsProcessed(state.iterations() * 12 * 1899);
}
BENCHMARK(BM_RecordViewToolkit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
