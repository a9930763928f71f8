# The peer's frame for a scene comparable to a level of the game: 550 boxes of a city block (the
# game's level 3 draws about 120 shapes, many of them figures of several parts, over a city of
# boxes), a ground, a sun with a shadow map, a camera behind and above a point on the ground as the
# game's follows the hero. Prints the time to the first frame and the median and mean frame times.
# Arguments after "--": msaa=0|2|4 frames=N picture=FILE (the 30th frame saved as PNG)
extends SceneTree

var frames_wanted := 300
var warmup := 60
var frame := 0
var last := 0
var times := []
var first_shown := false
var picture := ""

func _init():
	var msaa := 0
	for a in OS.get_cmdline_args():
		if a.begins_with("msaa="):
			msaa = int(a.substr(5))
		elif a.begins_with("frames="):
			frames_wanted = int(a.substr(7))
		elif a.begins_with("picture="):
			picture = a.substr(8)
	Engine.target_fps = 0
	OS.vsync_enabled = false
	OS.low_processor_usage_mode = false
	var view: Viewport = get_root()
	if msaa == 4:
		view.msaa = Viewport.MSAA_4X
	elif msaa == 2:
		view.msaa = Viewport.MSAA_2X
	else:
		view.msaa = Viewport.MSAA_DISABLED
	var world := Spatial.new()
	view.add_child(world)
	var ground := MeshInstance.new()
	var plane := PlaneMesh.new()
	plane.size = Vector2(400, 400)
	ground.mesh = plane
	world.add_child(ground)
	var box := CubeMesh.new()
	var material := SpatialMaterial.new()
	material.albedo_color = Color(0.7, 0.66, 0.6)
	box.material = material
	var n := 0
	for x in range(-11, 11):
		for z in range(-12, 13):
			if n >= 550:
				break
			var b := MeshInstance.new()
			b.mesh = box
			var h := 2.0 + float((x * 7 + z * 13) % 9)
			b.transform = Transform(Basis().scaled(Vector3(3, h, 3)), Vector3(x * 9, h, z * 9))
			world.add_child(b)
			n += 1
	var sun := DirectionalLight.new()
	sun.shadow_enabled = true
	sun.rotation_degrees = Vector3(-53, -30, 0)
	world.add_child(sun)
	var camera := Camera.new()
	camera.fov = 60
	camera.far = 1500
	world.add_child(camera)
	camera.look_at_from_position(Vector3(0, 6, -14), Vector3(0, 1.5, 0), Vector3.UP)
	camera.current = true

func _idle(_delta):
	var now := OS.get_ticks_usec()
	if not first_shown:
		first_shown = true
		print("peer first frame at %d ms of the system clock" % OS.get_system_time_msecs())
	if frame > warmup:
		times.append((now - last) / 1000.0)
	last = now
	frame += 1
	if frame == 30 and picture != "":
		var image: Image = get_root().get_texture().get_data()
		image.flip_y()
		image.save_png(picture)
	if times.size() >= frames_wanted:
		times.sort()
		var total := 0.0
		for t in times:
			total += t
		print("peer frame median %.2f ms, mean %.2f ms over %d frames" % [times[times.size() / 2], total / times.size(), times.size()])
		quit()
	return false
