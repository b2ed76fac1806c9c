## movexRemux's refusals as the user meets them, each in a host of its own:
## the message on the standard error stream, then the error as Octave
## shows it, and the files left as they were promised: a refused or failed
## conversion neither creates nor changes the output (an existing one stays
## byte for byte), leaves no temporary file, and never touches an input.
## What is not a regular file (a folder, a named pipe, a device) is refused
## before anything opens it: each child runs under a hang guard.
function test_remux_failures ()
  remux_make_video ("clip.webm", "webm-vp8-vorbis", 10, 64, 48, 25);
  remux_make_video ("sound.ogg", "audio-only", 10, 64, 48, 25);
  movex_write_bytes ("short.bin", fileread ("clip.webm")(1:100));
  ## A video stream in a codec the engine has no decoder for.
  [status, output] = system (["ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=1 ", ...
                              "-c:v snow -strict -2 undecodable.mkv"]);
  movex_expect (status, 0, ["ffmpeg: " output]);
  ## The engine reads no GIF to its end: refused at set-up, not run for ever.
  [status, output] = system ("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=1 anim.gif");
  movex_expect (status, 0, ["ffmpeg: " output]);
  movex_write_bytes ("notes.txt", repmat ("These are notes, not a video.\n", 1, 20));
  mkdir ("sub");
  symlink ("clip.webm", "link.webm");
  link ("clip.webm", "hardlink.webm");
  symlink ("loop.avi", "loop2.avi");  # links that loop, and one into a folder that does not exist
  symlink ("loop2.avi", "loop.avi");
  symlink ("nowhere/astray.avi", "astray.avi");
  for pipe = {"pipe.webm", "pipe.avi"}
    [status, output] = system (["mkfifo " pipe{1}]);
    movex_expect (status, 0, ["mkfifo: " output]);
  endfor
  inputs = {"clip.webm", "sound.ogg", "short.bin", "notes.txt", "undecodable.mkv", "anim.gif"};
  digests = cellfun (@(f) hash ("md5", fileread (f)), inputs, "UniformOutput", false);
  ## Bytes of every value: the kept output must come back byte for byte.
  earlier = char ([0:255 255:-1:0]);
  here = pwd ();
  long_input = repmat ("a", 1, 5000);
  longest_input = repmat ("b", 1, 4999);
  long_output = repmat ("c", 1, 6000);

  nothing = char (zeros (1, 0));  # what fileread gives for an empty file
  setup_error = "error: movexRemux: Error in setting up conversion filter graph.\n";
  reading = @(path, why) sprintf ("Cannot open video file '%s' for reading.\n (%s)\n", path, why);
  absent = "opening it: No such file or directory";
  short = "it holds fewer than 200 bytes";
  writing = @(path, why) sprintf (["Cannot open video file '%s' for writing,\n it may be locked by another ", ...
                                   "application like a video player.\n (creating a file in its folder: %s)\n"], path, why);
  missing = "No such file or directory";
  too_long = @(role, bytes) sprintf ("Cannot use the %s file path: it is %d bytes long, at most 4999 are allowed.\n",
                                     role, bytes);
  not_text = @(role, path) sprintf ("Cannot use the %s file path '%s': it is not valid text in the system's encoding.\n",
                                     role, path);
  ## Why the set-up failed, beside its fixed error: the engine's reason.
  engine = @(why) sprintf ("movexRemux: the media engine: %s\n", why);
  no_video = @(path) sprintf ("Cannot convert video file '%s': it holds no video stream that can be decoded.\n", path);
  same = @(path) sprintf ("Cannot write '%s': it is the video file being converted.\n", path);
  not_read = @(path, kind) sprintf ("Cannot read '%s': it is %s, not a regular file.\n", path, kind);
  not_written = @(path, kind) sprintf ("Cannot write '%s': it is %s, not a regular file.\n", path, kind);

  ## input, output, what stderr shows before the error, what the output
  ## file holds afterwards: "absent", "kept" (an existing file untouched)
  ## or "-" (the output is the input, a folder, a pipe, a device or no
  ## name: the input checks cover it).
  cases = {
    "",                       "out.avi",         reading("", absent),            "absent"
    "short.bin",              "out.avi",         reading("short.bin", short),    "absent"
    "short.bin",              "existing.avi",    reading("short.bin", short),    "kept"
    "missing.webm",           "existing.avi",    reading("missing.webm", absent), "kept"
    "sub",                    "out.avi",         not_read("sub", "a folder"),    "absent"
    "pipe.webm",              "existing.avi",    not_read("pipe.webm", "a named pipe"), "kept"
    "/dev/zero",              "out.avi",         not_read("/dev/zero", "a device"), "absent"
    "notes.txt",              "out.avi",         engine("This appears to be a text file"), "absent"
    "notes.txt",              "existing.avi",    engine("This appears to be a text file"), "kept"
    "sound.ogg",              "existing.avi",    no_video("sound.ogg"),          "kept"
    "undecodable.mkv",        "out.avi",         ["Cannot convert video file 'undecodable.mkv': no decoder for video/x-unknown\n", ...
                                                  engine("Your GStreamer installation is missing a plug-in.")], "absent"
    "anim.gif",               "existing.avi",    ["Cannot convert video file 'anim.gif': no demuxer for image/gif\n", ...
                                                  engine("Your GStreamer installation is missing a plug-in.")], "kept"
    "clip.webm",              "nowhere/out.avi", writing("nowhere/out.avi", missing), "absent"
    "clip.webm",              "",                writing("", missing),           "-"
    "clip.webm",              "loop.avi",        writing("loop.avi", "Too many levels of symbolic links"), "-"
    "clip.webm",              "astray.avi",      writing("astray.avi", missing), "-"
    "clip.webm",              "sub",             not_written("sub", "a folder"), "-"
    "clip.webm",              "pipe.avi",        not_written("pipe.avi", "a named pipe"), "-"
    "clip.webm",              "/dev/null",       not_written("/dev/null", "a device"), "-"
    "clip.webm",              "clip.webm",       same("clip.webm"),              "-"
    "clip.webm",              "./clip.webm",     same("./clip.webm"),            "-"
    "clip.webm",              "sub/../clip.webm", same("sub/../clip.webm"),      "-"
    [here "/clip.webm"],      "clip.webm",       same("clip.webm"),              "-"
    "clip.webm",              [here "/clip.webm"], same([here "/clip.webm"]),    "-"
    "clip.webm",              "link.webm",       same("link.webm"),              "-"
    "link.webm",              "hardlink.webm",   same("hardlink.webm"),          "-"
    long_input,               "out.avi",         too_long("video", 5000),        "absent"
    "clip.webm",              long_output,       too_long("output", 6000),       "-"
    longest_input,            "existing.avi",    reading(longest_input, "opening it: File name too long"), "kept"
    "fehlt-\303\244.webm",    "out.avi",         reading("fehlt-\303\244.webm", absent), "absent"
    "bad-\377.webm",          "out.avi",         not_text("video", "bad-\377.webm"), "absent"
    "clip.webm",              "bad-\377.avi",    not_text("output", "bad-\377.avi"), "absent"
  };
  for k = 1:rows (cases)
    [input, output, message, left] = cases{k, :};
    label = sprintf ("case %d (%s -> %s)", k, shorten (input), shorten (output));
    delete_if_there ("out.avi");
    movex_write_bytes ("existing.avi", earlier);
    [err_text, out_text, status] = movex_child (sprintf ("movexRemux (%s, %s);\n", movex_quoted (input),
                                                         movex_quoted (output)), 60);
    movex_expect ({err_text, out_text, status}, {[message setup_error], nothing, 1}, label);
    movex_expect (cellfun (@(f) hash ("md5", fileread (f)), inputs, "UniformOutput", false), digests,
                  [label ": the inputs"]);
    movex_expect ({dir(".*.part").name}, {}, [label ": temporary files left"]);
    switch (left)
      case "absent"
        movex_expect (exist (output, "file"), 0, [label ": no output file"]);
      case "kept"
        movex_expect (fileread (output), earlier, [label ": the existing output file"]);
    endswitch
  endfor
  movex_expect (exist ("nowhere", "dir"), 0, "no folder is created for the output");

  ## Refusals leave nothing behind in the host: conversions after them, in
  ## the same session, work, with a non-ASCII name too.
  name = "vid\303\251o-\303\274.webm";
  copyfile ("clip.webm", name);
  [err_text, out_text, status] = movex_child (
    ["try, movexRemux ('short.bin', 'out.avi'); end\n", ...
     "try, movexRemux ('notes.txt', 'out.avi'); end\n", ...
     sprintf("movexRemux ('%s', 'sortie-\303\237.avi');\n", name), ...
     "movexRemux ('clip.webm', 'again.avi');\n", ...
     "printf ('done\\n');\n"]);
  movex_expect ({err_text, out_text, status}, {[reading("short.bin", short) engine("This appears to be a text file")], "done\n", 0}, "conversions after refusals");
  movex_expect ({dir(".*.part").name}, {}, "temporary files left after the conversions");
  for output = {"sortie-\303\237.avi", "again.avi"}
    info = remux_video_info (output{1});
    movex_expect ({info.codec, info.pix_fmt, info.width, info.height, info.frames}, {"rawvideo", "bgr24", 64, 48, 10},
                  [output{1} " as ffprobe reads it"]);
  endfor
endfunction

function text = shorten (value)
  text = value;
  if (numel (text) > 40)
    text = sprintf ("%s... (%d bytes)", text(1:20), numel (text));
  endif
endfunction

function delete_if_there (path)
  if (exist (path, "file"))
    delete (path);
  endif
endfunction
