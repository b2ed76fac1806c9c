## test_package (SOURCE_DIR, MAKE_FRAMES): the Octave package as a user
## gets it. scripts/package makes movex-VERSION.tar.gz from SOURCE_DIR;
## pkg installs it into a temporary prefix (its own package lists, so
## neither ~/.octave nor the system's list is touched) and loads it; then
## every module runs from the installed folder with its help beside it, a
## frame store is written, opened and read, and a video (made with the
## frame generator MAKE_FRAMES) is converted and read back. Unloaded and
## uninstalled at the end.
function test_package (source_dir, make_frames)
  cleanup = movex_temp_dir ();
  work_dir = pwd ();

  [status, output] = system (sprintf ("'%s/scripts/package' '%s' 2>&1", source_dir, work_dir));
  tarball = glob (fullfile (work_dir, "movex-*.tar.gz"));
  if (status != 0 || numel (tarball) != 1)
    error ("scripts/package failed (status %d): %s", status, output);
  endif

  prefix = fullfile (work_dir, "prefix");
  arch_prefix = fullfile (work_dir, "arch-prefix");
  pkg ("prefix", prefix, arch_prefix);
  pkg ("local_list", fullfile (work_dir, "local_packages"));
  pkg ("global_list", fullfile (work_dir, "global_packages"));
  ## As root pkg installs globally unless told otherwise.
  install_log = evalc ('pkg ("install", "-local", tarball{1})');
  pkg ("load", "movex");
  installed = fileparts (which ("movexGrab"));
  if (! strncmp (installed, arch_prefix, numel (arch_prefix)))
    error ("movexGrab runs from %s, not from the package prefix %s\n%s", installed, arch_prefix, install_log);
  endif
  movex_help_check (installed);

  frames = uint8 (randi ([0 255], 6, 8, 3, 3));
  movexStoreWrite ("clip.store", frames);
  [h, info] = movexAttach ("clip.store");
  movex_expect ({info.frames, info.width, info.height}, {3, 8, 6}, "store info");
  movex_expect (movexGrab (h, 2), double (frames(:, :, :, 3)), "store frame 2");
  movexRelease (h);

  command = sprintf ("'%s/scripts/make-test-video' --tool='%s' clip.webm webm-vp8-vorbis 12 64 48 25 2>&1",
                     source_dir, make_frames);
  [status, output] = system (command);
  if (status != 0)
    error ("cannot make the test video: %s", output);
  endif
  movexRemux ("clip.webm", "clip.avi");
  [status, output] = system ("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,nb_read_frames -of csv=p=0 clip.avi");
  movex_expect ({status, strtrim(output)}, {0, "rawvideo,12"}, "the converted AVI as ffprobe reads it");
  [h, info] = movexAttach ("clip.avi");
  movex_expect ({info.frames, info.width, info.height}, {12, 64, 48}, "AVI info");
  movex_expect (decode_frame_id (movexGrab (h, 7)), 7, "AVI frame 7");
  movexRelease (h);

  pkg ("unload", "movex");
  pkg ("uninstall", "movex");
  movex_expect (exist ("movexGrab"), 0, "movexGrab after uninstalling");
  printf ("test_package: passed\n");
endfunction
