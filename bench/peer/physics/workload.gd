# The peer engine's side of the workload that bench/workload_bench.cpp runs on ours (the same scene,
# built here in nodes): a ground and 400 buildings of static boxes, trigger volumes (Areas) along the
# streets with the first four sliding, a kinematic capsule running along a street through them, and
# 60 objects turning a degree a frame. Arguments after "--": physics=0|1, volumes=N, frames=N.
# Prints "frame_us X": the mean wall time of a frame over the measured frames, after 600 of warm-up.
extends SceneTree

class Spin:
	extends Spatial
	func _process(_delta):
		rotate_object_local(Vector3.UP, deg2rad(1.0))

class Slide:
	extends Area
	var home = Vector3()
	var t = 0.0
	func _ready():
		home = translation
	func _process(_delta):
		t += 1.0 / 60.0
		translation = home + Vector3(2.0 * sin(t), 0, 0)

class Run:
	extends KinematicBody
	var dir = 1.0
	func _process(_delta):
		var p = translation
		if p.x > 85.0:
			dir = -1.0
		if p.x < -85.0:
			dir = 1.0
		p.x += dir * 8.0 / 60.0
		translation = p

var warm_up = 600
var measured = 3000
var frames = 0
var start_us = 0

func street(j):
	return -90.0 + 10.0 * j

func box_shape(size):
	var s = CollisionShape.new()
	s.shape = BoxShape.new()
	s.shape.extents = size * 0.5
	return s

func add_static(pos, size):
	var b = StaticBody.new()
	b.translation = pos
	b.add_child(box_shape(size))
	root.add_child(b)

func _init():
	var physics = true
	var volumes = 100
	var sliding = 4
	for a in OS.get_cmdline_args():
		var kv = a.split("=")
		if kv.size() != 2:
			continue
		if kv[0] == "physics":
			physics = kv[1] != "0"
		elif kv[0] == "volumes":
			volumes = int(kv[1])
		elif kv[0] == "frames":
			measured = int(kv[1])
	if physics:
		add_static(Vector3(0, -0.5, 0), Vector3(220, 1, 220))
		for i in range(20):
			for j in range(20):
				var h = 5.0 + float((i * 7 + j * 13) % 16)
				add_static(Vector3(-95.0 + 10.0 * i, h * 0.5, -95.0 + 10.0 * j), Vector3(6, h, 6))
		for k in range(volumes):
			var v = Slide.new() if k < sliding else Area.new()
			v.translation = Vector3(-98.0 + 4.0 * (k % 50), 1.5, street((k / 50) % 19))
			v.add_child(box_shape(Vector3(3, 3, 3)))
			root.add_child(v)
		var hero = Run.new()
		hero.translation = Vector3(-85.0, 0.9, street(0))
		var c = CollisionShape.new()
		c.shape = CapsuleShape.new()
		c.shape.radius = 0.4
		c.shape.height = 1.0 # between the caps: 1.8 m in all
		c.rotation_degrees = Vector3(90, 0, 0) # Godot's capsule lies along z
		hero.add_child(c)
		root.add_child(hero)
	for k in range(60):
		var s = Spin.new()
		s.translation = Vector3(k, 3, 0)
		root.add_child(s)

func _idle(_delta):
	frames += 1
	if frames == warm_up:
		start_us = OS.get_ticks_usec()
	elif frames == warm_up + measured:
		print("frame_us %.2f" % (float(OS.get_ticks_usec() - start_us) / measured))
		quit()
	return false
