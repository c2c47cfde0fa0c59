#include "host/headless/RecordingFormat.h"

#include <algorithm>
#include <cctype>

#include "host/core/PictureFit.h"
#include "host/files/PartialFile.h"

namespace {

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The containers that hold a video with its sound, each recorded end to end with this ffmpeg
// (tests/RecordingContainers.cpp): the extension, ffmpeg's name for it, and its family.
enum class Container { Iso, Matroska, Other };
struct ContainerName {
    const char* extension;
    const char* format;
    Container family;
};
constexpr ContainerName Containers[] = {
    {".mp4", "mp4", Container::Iso},        {".m4v", "mp4", Container::Iso},       {".mov", "mov", Container::Iso},
    {".mkv", "matroska", Container::Matroska}, {".webm", "webm", Container::Other}, {".avi", "avi", Container::Other},
    {".flv", "flv", Container::Other},      {".ts", "mpegts", Container::Other},   {".mpg", "mpeg", Container::Other},
    {".mpeg", "mpeg", Container::Other},    {".ogv", "ogv", Container::Other},     {".wmv", "asf", Container::Other},
};

const ContainerName* ContainerOf(const std::string& path) {
    const std::string extension = Lowercase(FileExtension(path));
    for (const ContainerName& container : Containers)
        if (extension == container.extension) return &container;
    return nullptr;
}

std::string ContainerList() {
    std::string list;
    for (size_t i = 0; i < std::size(Containers); ++i)
        list += std::string(i == 0 ? "" : i + 1 == std::size(Containers) ? " or " : ", ") + Containers[i].extension;
    return list;
}
}  // namespace

std::string ScaleFilter(int width, int height) {
    const ScalingPlan plan = PlanScaling(width, height);
    // Whole blocks first: swscale's nearest neighbour repeats each pixel exactly.
    std::string filter = "scale=" + std::to_string(plan.intermediateWidth()) + ":" +
                         std::to_string(plan.intermediateHeight()) + ":flags=neighbor";
    // Then, for a size that is not whole blocks, one shrink by less than a block: each output
    // pixel mixes at most two neighbouring blocks.
    if (!plan.exact) {
        filter +=
            ",scale=" + std::to_string(plan.picture.width) + ":" + std::to_string(plan.picture.height) + ":flags=area";
    }
    if (plan.picture.width != width || plan.picture.height != height) {
        filter += ",pad=" + std::to_string(width) + ":" + std::to_string(height) + ":" +
                  std::to_string(plan.picture.x) + ":" + std::to_string(plan.picture.y) + ":black";
    }
    return filter + ",setsar=1";
}

std::string UnsuitableRecording(const std::string& path, const RecordingSettings& settings) {
    if (settings.width % 2 || settings.height % 2 || settings.width <= 0 || settings.height <= 0)
        return "cannot record " + path + ": the size must be even, not " + std::to_string(settings.width) + "x" +
               std::to_string(settings.height);
    if (settings.discard) return {};
    const ContainerName* container = ContainerOf(path);
    if (container == nullptr) {
        const std::string extension = FileExtension(path);
        return "cannot record " + path + ": " +
               (extension.empty() ? std::string("its name has no extension to choose a container by")
                                  : "a " + extension + " file cannot hold a video with its sound") +
               "; name a " + ContainerList() + " file";
    }
    if (settings.lossless && container->family == Container::Other)
        return "cannot record " + path + " lossless: name a .mkv, .mp4, .m4v or .mov file";
    return {};
}

std::vector<std::string> FfmpegArguments(const std::string& name, const std::string& file,
                                         const RecordingSettings& settings) {
    std::vector<std::string> args;
    auto add = [&args](std::initializer_list<std::string> more) { args.insert(args.end(), more); };
    add({"-hide_banner", "-nostdin", "-loglevel", "error", "-y"});
    // Both inputs say what they are, so ffmpeg need not look ahead: by default it would read
    // seconds of sound before the first frame, more than the run has made by then.
    const std::string rate =
        std::to_string(RecordingFrameRateNumerator) + "/" + std::to_string(RecordingFrameRateDenominator);
    add({"-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", "320x200",
         "-framerate", rate, "-i", "pipe:3"});
    add({"-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar", std::to_string(AudioSampleRate), "-ac", "2",
         "-i", "pipe:4"});
    add({"-map", "0:v", "-map", "1:a", "-vf", ScaleFilter(settings.width, settings.height)});
    if (settings.discard) {
        add({"-f", "null", "-"});
        return args;
    }
    const ContainerName* named = ContainerOf(name);
    const Container container = named ? named->family : Container::Other;
    if (settings.lossless) {
        // libx264 at quantiser 0 on RGB itself decodes back to the very bytes sent (checked
        // against this ffmpeg); FFV1 does too but is slower and larger. The sound: FLAC where the
        // container takes it without ffmpeg's "experimental" flag, ALAC in the ISO family.
        add({"-c:v", "libx264rgb", "-preset", "veryfast", "-qp", "0", "-pix_fmt", "rgb24"});
        add({"-c:a", container == Container::Matroska ? "flac" : "alac"});
    } else if (container != Container::Other) {
        // H.264 4:2:0, which every player shows (the blocks keep the colour edges within one
        // pixel), and AAC; the other containers get ffmpeg's own codecs for them.
        add({"-c:v", "libx264", "-preset", "veryfast", "-tune", "animation", "-crf", "18", "-pix_fmt", "yuv420p",
             "-c:a", "aac", "-b:a", "192k"});
    }
    // The container said outright, not left to ffmpeg's guess from the file's name.
    if (named) add({"-f", named->format});
    if (container == Container::Iso) add({"-movflags", "+faststart"});
    // "file:" keeps a name such as "-y", "pipe:1" or "http://x" a plain file name.
    args.push_back("file:" + file);
    return args;
}
