## What a conversion leaves when it cannot finish, on real files and the
## real file system: a video whose picture size changes mid-stream fails
## with a clear error; a full file system (a small tmpfs, mounted here when
## the test runs as root) fails with the engine's reason; Ctrl-C (SIGINT to
## a child Octave) stops a long conversion within 2 s with the interrupted
## error; SIGKILL mid-way leaves nothing under the output's name; an output
## that is a symbolic link keeps the link and replaces its file. In each
## case an existing output keeps its bytes, no temporary file is left
## (except beside a killed process, which cannot remove its own), and no
## input changes. A completed conversion over an existing file keeps its
## permissions (and, as root, its owner and group), through symbolic links
## too; a file name as long as the file system allows is written.
function test_remux_safety ()
  earlier = char ([0:255 255:-1:0]);
  make_resolution_change ("resized.ts");
  remux_make_video ("clip.webm", "webm-vp8-vorbis", 30, 160, 120, 25);
  make_long_video ("long.webm");
  inputs = {"resized.ts", "clip.webm", "long.webm"};
  digests = cellfun (@(f) hash ("md5", fileread (f)), inputs, "UniformOutput", false);
  kept = @(path) sprintf ("so the output file '%s' is left as it was.", path);

  ## A picture size change mid-stream.
  movex_write_bytes ("resized.avi", earlier);
  [printed, message] = movex_capture (@() movexRemux ("resized.ts", "resized.avi"), 0);
  movex_expect ({printed, message}, {"", ["movexRemux: Conversion of 'resized.ts' failed: the media engine stopped ", ...
                "with an error (the video changes its picture size mid-stream, from 160x120 to 320x240, and an AVI ", ...
                "file holds pictures of one size), " kept("resized.avi")]}, "resolution change");
  movex_expect (fileread ("resized.avi"), earlier, "resolution change: the existing output");
  movex_expect ({dir(".*.part").name}, {}, "resolution change: temporary files left");

  full_file_system (earlier, kept);
  replaced_outputs (earlier);

  ## An output that is a symbolic link: the link stays, the file it names
  ## gets the AVI, and the temporary file lay beside that file.
  mkdir ("elsewhere");
  movex_write_bytes ("elsewhere/target.avi", earlier);
  symlink ("elsewhere/target.avi", "linked.avi");
  movexRemux ("clip.webm", "linked.avi");
  movex_expect (S_ISLNK (lstat ("linked.avi").mode), true, "symbolic link output: still a link");
  info = remux_video_info ("elsewhere/target.avi");
  movex_expect ({info.codec, info.frames}, {"rawvideo", 30}, "symbolic link output: the file it names");
  movex_expect ({dir(".*.part").name, dir("elsewhere/.*.part").name}, {}, "symbolic link output: temporary files left");

  ## Ctrl-C: the child reports the interrupt and carries on.
  movex_write_bytes ("long.avi", earlier);
  pid = start_conversion ("long.webm", "long.avi");
  kill (pid, 2);
  [out_text, waited] = movex_wait_child (pid, 60);
  if (waited > 2)
    error ("SIGINT: the conversion took %.1f s to stop", waited);
  endif
  movex_expect (out_text, ["[movexRemux: Conversion of 'long.webm' was interrupted, " kept("long.avi") "]\nalive\n"],
                "SIGINT: what the child printed");
  movex_expect (fileread ("long.avi"), earlier, "SIGINT: the existing output");
  movex_expect ({dir(".*.part").name}, {}, "SIGINT: temporary files left");

  ## SIGKILL: the existing output keeps its bytes, a new one never appears.
  for output = {"long.avi", "new.avi"}
    pid = start_conversion ("long.webm", output{1});
    kill (pid, 9);
    movex_wait_child (pid, 60);
    if (strcmp (output{1}, "long.avi"))
      movex_expect (fileread ("long.avi"), earlier, "SIGKILL: the existing output");
    else
      movex_expect (exist ("new.avi", "file"), 0, "SIGKILL: no file under the new output's name");
    endif
    left = {dir(sprintf (".%s.*.part", output{1})).name};
    movex_expect (numel (left), 1, ["SIGKILL: the killed conversion's temporary file beside " output{1}]);
    delete (left{1});
  endfor

  movex_expect (cellfun (@(f) hash ("md5", fileread (f)), inputs, "UniformOutput", false), digests, "the inputs");
endfunction

## A conversion into a tmpfs too small for its result; skipped, with the
## reason printed, where no tmpfs can be mounted.
function full_file_system (earlier, kept)
  mkdir ("small");
  if (getuid () != 0)
    printf ("test_remux_safety: full file system row skipped: mounting a tmpfs needs root\n");
    return;
  endif
  [status, output] = system ("mount -t tmpfs -o size=512k movex-test small 2>&1");
  if (status != 0)
    printf ("test_remux_safety: full file system row skipped: cannot mount a tmpfs: %s", output);
    return;
  endif
  unmount = onCleanup (@() system ("umount small"));
  movex_write_bytes ("small/kept.avi", earlier);
  for output = {"small/kept.avi", "small/new.avi"}
    [printed, message] = movex_capture (@() movexRemux ("clip.webm", output{1}), 0);
    movex_expect ({printed, message}, {"", ["movexRemux: Conversion of 'clip.webm' failed: the media engine ", ...
                  "stopped with an error (No space left on the resource.), " kept(output{1})]},
                  ["full file system: " output{1}]);
  endfor
  movex_expect (fileread ("small/kept.avi"), earlier, "full file system: the existing output");
  movex_expect (exist ("small/new.avi", "file"), 0, "full file system: no new output");
  movex_expect ({dir("small/.*.part").name}, {}, "full file system: temporary files left");
endfunction

## Completed conversions over outputs that exist, or that symbolic links
## lead to (a dangling one too, whose file is then made): OUTPUT, the file the result must be in, the permissions (in
## octal) that file must have. Links are checked to be links still, to the same place.
function replaced_outputs (earlier)
  mkdir ("out");
  mkdir ("out/there");
  long_name = [repmat("\303\251", 1, 120) repmat("n", 1, 11) ".avi"];  # 255 bytes
  files = {"out/private.avi", "600"; "out/shared.avi", "664"; "out/there/linked.avi", "640"; long_name, "644"};
  for k = 1:rows (files)
    movex_write_bytes (files{k, 1}, earlier);
    [status, output] = system (sprintf ("chmod %s '%s' 2>&1", files{k, 2}, files{k, 1}));
    movex_expect (status, 0, ["chmod: " output]);
  endfor
  links = {"out/link.avi", "there/linked.avi"; "out/chain.avi", "link.avi"; "out/dangling.avi", "made.avi"};
  for k = 1:rows (links)
    symlink (links{k, 2}, links{k, 1});
  endfor
  umask (22);  # read as octal: new files get 644
  as_root = getuid () == 0;
  if (as_root)
    chown_status = system ("chown nobody:nogroup out/private.avi");
    movex_expect (chown_status, 0, "chown of out/private.avi");
  else
    printf ("test_remux_safety: the replaced output's owner row skipped: giving a file away needs root\n");
  endif
  before = stat ("out/private.avi");

  cases = {
    "out/private.avi",   "out/private.avi",       "600"
    "out/shared.avi",    "out/shared.avi",        "664"
    "out/link.avi",      "out/there/linked.avi",  "640"
    "out/chain.avi",     "out/there/linked.avi",  "640"
    "out/dangling.avi",  "out/made.avi",          "644"
    long_name,           long_name,               "644"
    ["new-" long_name(5:end)], ["new-" long_name(5:end)], "644"
  };
  for k = 1:rows (cases)
    [output, result, mode] = cases{k, :};
    label = sprintf ("replaced output %d (%s)", k, output(1:min (end, 24)));
    [printed, message] = movex_capture (@() movexRemux ("clip.webm", output), 0);
    movex_expect ({printed, message}, {"", ""}, label);
    info = remux_video_info (result);
    movex_expect ({info.codec, info.width, info.height, info.frames}, {"rawvideo", 160, 120, 30},
                  [label ": the result as ffprobe reads it"]);
    written = lstat (result);
    movex_expect ({S_ISREG(written.mode), dec2base(bitand (written.mode, base2dec ("777", 8)), 8)}, {true, mode},
                  [label ": a regular file with its permissions"]);
  endfor
  for k = 1:rows (links)
    [target, err] = readlink (links{k, 1});
    movex_expect ({err, target}, {0, links{k, 2}}, ["the link " links{k, 1}]);
  endfor
  if (as_root)
    after = stat ("out/private.avi");
    movex_expect ([after.uid after.gid], [before.uid before.gid], "the replaced output's owner and group");
  endif
  movex_expect ({dir("out/.*.part").name, dir("out/there/.*.part").name, dir(".*.part").name}, {},
                "replaced outputs: temporary files left");
endfunction

## A 160x120 H.264 stream followed by a 320x240 one, as one transport stream.
function make_resolution_change (path)
  parts = {"", ""};
  for k = 1:2
    parts{k} = sprintf ("part%d.ts", k);
    [status, output] = system (sprintf (["ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=%dx%d:rate=25:", ...
                                         "duration=1 -c:v libx264 -preset ultrafast -f mpegts %s"],
                                        160 * k, 120 * k, parts{k}));
    movex_expect (status, 0, ["ffmpeg: " output]);
  endfor
  movex_write_bytes (path, [fileread(parts{1}) fileread(parts{2})]);
endfunction

## A video whose conversion takes seconds: 60 s of 640x480 VP8.
function make_long_video (path)
  [status, output] = system (sprintf (["ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=640x480:rate=30:", ...
                                       "duration=60 -c:v libvpx -deadline realtime -cpu-used 8 -b:v 1M %s"], path));
  movex_expect (status, 0, ["ffmpeg: " output]);
endfunction

## Starts a child Octave converting INPUT to OUTPUT and returns its process
## id once the conversion is well under way (its temporary file has grown
## past 20 MB).
function pid = start_conversion (input, output)
  pattern = sprintf (".%s.*.part", output);
  pid = movex_start_child (sprintf (["try\n  movexRemux ('%s', '%s');\n  printf ('returned\\n');\n", ...
                                     "catch err\n  printf ('[%%s]\\n', err.message);\nend\n", ...
                                     "printf ('alive\\n');\n"], input, output),
                           @() numel (dir (pattern)) == 1 && dir (pattern).bytes > 20e6);
endfunction
