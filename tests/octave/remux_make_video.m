## remux_make_video (PATH, KIND, FRAMES, WIDTH, HEIGHT, FPS): makes a
## self-identifying test video with scripts/make-test-video and the
## movex_make_frames tool of the build the extensions come from. Fails
## loudly when either is missing or the video cannot be made.
function remux_make_video (path, kind, frames, width, height, fps)
  source_dir = fileparts (fileparts (fileparts (mfilename ("fullpath"))));
  script = fullfile (source_dir, "scripts", "make-test-video");
  tool = fullfile (fileparts (fileparts (which ("movexRemux"))), "tools", "movex_make_frames");
  if (exist (tool, "file") != 2)
    error ("remux_make_video: frame generator %s is not built", tool);
  endif
  command = sprintf ("'%s' --tool='%s' '%s' %s %d %d %d %d 2>&1", script, tool, path, kind,
                     frames, width, height, fps);
  [status, output] = system (command);
  if (status != 0)
    error ("remux_make_video: cannot make %s video %s: %s", kind, path, output);
  endif
endfunction
