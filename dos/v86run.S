// V86RUN.COM: runs VGAINTRO.EXE in virtual 8086 mode, as a memory manager such as EMM386 runs
// DOS, for scripts/dos-check.sh to see the program's refusals in DOSBox (which runs DOS in real
// mode only). It loads the program (INT 21h function 4B01h), enters protected mode, and starts
// it as a V86 task with IOPL 0, so that PUSHF, POPF, CLI, STI and INT trap to this monitor,
// which carries them out: INT 21h functions 09h (text to standard output, kept and written once
// back in real mode) and 4Ch (the end, with its exit code); anything else the program does that
// traps, any exception or other interrupt, ends the run as a fault: "V86RUN: fault NN at
// SSSS:OOOO", exit code 3. "V86RUN 8" shows the program the FLAGS of an 8086 (bits 12-15 always
// set) on PUSHF, so that the 386 check refuses; without it the program sees the real FLAGS and
// the protected-mode bit of the machine status word, and must refuse virtual 8086 mode. The
// run's output and exit code are the program's.

        .set code32_selector, 0x08
        .set data32_selector, 0x10  // base: this program's segment
        .set tss_selector, 0x18
        .set code16_selector, 0x20
        .set data16_selector, 0x28
        .set flat_selector, 0x30    // base 0: V86 memory by linear address

        .code16
        .text
        .globl _start
_start:
        // Keep 64 KiB, the COM program's segment; the rest is the program's to load into.
        mov $0x4A00, %ax
        mov $0x1000, %bx
        int $0x21
        mov $message_memory, %dx
        jc refuse
        mov $stack_top, %sp
        cmpb $'8', 0x82
        jne 1f
        movb $1, pretend_8086
1:
        mov %cs, %ax
        mov %ax, exec_tail_segment
        mov %ax, exec_fcb1_segment
        mov %ax, exec_fcb2_segment
        mov $program_name, %dx
        mov $exec_block, %bx
        mov $0x4B01, %ax        // load, do not run
        int $0x21
        mov $message_load, %dx
        jc refuse
        mov $0x62, %ah          // the loaded program's PSP is the current one now
        int $0x21
        mov %bx, child_psp
        mov $0x50, %ah          // and this one's again
        mov %cs, %bx
        int $0x21

        cli
        xor %eax, %eax
        mov %cs, %ax
        mov %ax, real_entry + 2
        shl $4, %eax
        mov %eax, %ebx
        // The descriptors' bases: this segment, or its TSS.
        mov $gdt + code32_selector, %di
        call set_base
        mov $gdt + data32_selector, %di
        call set_base
        mov $gdt + code16_selector, %di
        call set_base
        mov $gdt + data16_selector, %di
        call set_base
        mov %ebx, %eax
        add $tss, %eax
        mov $gdt + tss_selector, %di
        call set_base
        mov %ebx, %eax
        add $gdt, %eax
        mov %eax, gdt_pointer + 2
        mov %ebx, %eax
        add $idt, %eax
        mov %eax, idt_pointer + 2
        // The interrupt descriptor table: vector k to trap_k, a 32-bit interrupt gate.
        xor %esi, %esi
        mov $idt, %di
2:      mov trap_offsets(,%esi,2), %ax
        mov %ax, (%di)
        movw $code32_selector, 2(%di)
        movw $0x8E00, 4(%di)
        movw $0, 6(%di)
        add $8, %di
        inc %si
        cmp $256, %si
        jne 2b

        lgdtl gdt_pointer
        lidtl idt_pointer
        mov %cr0, %eax
        or $1, %al
        mov %eax, %cr0
        ljmpl $code32_selector, $protected_mode

// Base address eax into the descriptor at di.
set_base:
        mov %ax, 2(%di)
        shr $16, %eax
        mov %al, 4(%di)
        mov %ah, 7(%di)
        mov %ebx, %eax
        ret

        .code32
protected_mode:
        mov $data32_selector, %ax
        mov %ax, %ds
        mov %ax, %ss
        mov $ring0_stack_top, %esp
        mov $flat_selector, %ax
        mov %ax, %es
        mov $tss_selector, %ax
        ltr %ax
        // An IRET with NT set would be a return to another task: NT off, whatever DOS left.
        pushfl
        andl $~0x4000, (%esp)
        popfl
        // The program's start as the frame of an IRET to a V86 task.
        movzwl child_psp, %eax
        push %eax               // GS
        push %eax               // FS
        push %eax               // DS
        push %eax               // ES
        movzwl exec_ss, %eax
        push %eax
        movzwl exec_sp, %eax
        push %eax
        push $0x00020002        // EFLAGS: VM, IOPL 0, interrupts off
        movzwl exec_cs, %eax
        push %eax
        movzwl exec_ip, %eax
        push %eax
        iretl

// The traps: each pushes an error code where the processor pushes none, then its vector.
        .irp vector, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
trap_\vector:
        .if \vector == 8 || (\vector >= 10 && \vector <= 14) || \vector == 17
        .else
        push $0
        .endif
        push $\vector
        jmp trap
        .endr
trap_other:                     // every vector from 32 on: not this program's to take
        push $0
        push $32
        jmp trap

// The V86 task's frame, after PUSHAL: the registers, the vector, the error code, EIP, CS,
// EFLAGS, ESP, SS, ES, DS, FS, GS.
        .set frame_eax, 28
        .set frame_edx, 20
        .set frame_vector, 32
        .set frame_eip, 40
        .set frame_cs, 44
        .set frame_eflags, 48
        .set frame_esp, 52
        .set frame_ss, 56
        .set frame_ds, 64

trap:
        pushal
        mov $data32_selector, %ax
        mov %ax, %ds
        mov $flat_selector, %ax
        mov %ax, %es
        cmpl $13, frame_vector(%esp)
        jne fault
        // #GP: the V86 instruction at CS:IP.
        movzwl frame_cs(%esp), %ebx
        shl $4, %ebx
        movzwl frame_eip(%esp), %eax
        add %eax, %ebx
        movb %es:(%ebx), %al
        cmp $0x9C, %al
        je emulate_pushf
        cmp $0x9D, %al
        je emulate_popf
        cmp $0xFA, %al
        je next_instruction
        cmp $0xFB, %al
        je next_instruction
        cmp $0xCD, %al
        jne fault
        cmpb $0x21, %es:1(%ebx)
        jne fault
        movzbl frame_eax + 1(%esp), %eax
        cmp $0x09, %al
        je dos_write
        cmp $0x4C, %al
        je dos_exit
        jmp fault

emulate_pushf:
        movzwl frame_eflags(%esp), %eax
        cmpb $0, pretend_8086
        je 1f
        or $0xF000, %ax
1:      movzwl frame_esp(%esp), %ecx
        sub $2, %cx
        mov %cx, frame_esp(%esp)
        movzwl frame_ss(%esp), %ebx
        shl $4, %ebx
        add %ecx, %ebx
        mov %ax, %es:(%ebx)
        jmp next_instruction
emulate_popf:
        movzwl frame_esp(%esp), %ecx
        movzwl frame_ss(%esp), %ebx
        shl $4, %ebx
        add %ecx, %ebx
        mov %es:(%ebx), %ax
        add $2, %cx
        mov %cx, frame_esp(%esp)
        // The arithmetic flags and DF; IOPL, NT, TF and IF stay the monitor's.
        and $0x0CD5, %ax
        andw $0xF32A, frame_eflags(%esp)
        or %ax, frame_eflags(%esp)
        jmp next_instruction

dos_write:                      // the $-terminated text at DS:DX, kept
        movzwl frame_ds(%esp), %ebx
        shl $4, %ebx
        movzwl frame_edx(%esp), %eax
        add %eax, %ebx
        mov output_used, %edi
1:      movb %es:(%ebx), %al
        cmp $'$', %al
        je 2f
        cmp $output_size - 1, %edi
        jae 2f
        mov %al, output(%edi)
        inc %edi
        inc %ebx
        jmp 1b
2:      mov %edi, output_used
        addw $2, frame_eip(%esp)
        jmp resume
next_instruction:
        incw frame_eip(%esp)
resume:
        popal
        add $8, %esp
        iretl

dos_exit:
        movb frame_eax(%esp), %al
        mov %al, exit_code
        jmp back_to_real_mode
fault:
        mov frame_vector(%esp), %eax
        mov %al, fault_vector
        mov frame_cs(%esp), %ax
        mov %ax, fault_segment
        mov frame_eip(%esp), %ax
        mov %ax, fault_offset
        movb $1, faulted
back_to_real_mode:
        mov $data16_selector, %ax
        mov %ax, %ds
        mov %ax, %es
        mov %ax, %fs
        mov %ax, %gs
        mov %ax, %ss
        mov $stack_top, %esp
        ljmpl $code16_selector, $protected_mode_16

        .code16
protected_mode_16:
        mov %cr0, %eax
        and $0xFE, %al
        mov %eax, %cr0
        ljmp *%cs:real_entry
real_mode:
        mov %cs, %ax
        mov %ax, %ds
        mov %ax, %es
        mov %ax, %ss
        mov $stack_top, %sp
        lidtl real_idt_pointer
        sti
        // The program's memory back to DOS: its environment, then its PSP.
        mov child_psp, %es
        mov %es:0x2C, %ax
        push %es
        mov %ax, %es
        mov $0x49, %ah
        int $0x21
        pop %es
        mov $0x49, %ah
        int $0x21
        push %ds
        pop %es

        cmpb $0, faulted
        jne report_fault
        mov output_used, %cx
        mov $output, %dx
        mov $1, %bx
        mov $0x40, %ah
        int $0x21
        mov exit_code, %al
        mov $0x4C, %ah
        int $0x21

report_fault:
        mov fault_vector, %al
        mov $fault_text_vector, %di
        call hex_byte
        mov fault_segment, %ax
        mov $fault_text_address, %di
        call hex_word
        mov fault_offset, %ax
        mov $fault_text_address + 5, %di
        call hex_word
        mov $fault_text, %dx
        mov $0x09, %ah
        int $0x21
        mov $0x4C03, %ax
        int $0x21

refuse:
        mov $0x09, %ah
        int $0x21
        mov $0x4C04, %ax
        int $0x21

hex_word:                       // ax as four hex digits at di
        push %ax
        mov %ah, %al
        call hex_byte
        pop %ax
hex_byte:                       // al as two hex digits at di
        push %ax
        shr $4, %al
        call hex_digit
        pop %ax
hex_digit:
        and $0x0F, %al
        add $'0', %al
        cmp $'9', %al
        jbe 1f
        add $7, %al
1:      mov %al, (%di)
        inc %di
        ret

        .data
program_name:
        .asciz "VGAINTRO.EXE"
message_memory:
        .ascii "V86RUN: no memory to load the program\r\n$"
message_load:
        .ascii "V86RUN: cannot load VGAINTRO.EXE\r\n$"
fault_text:
        .ascii "V86RUN: fault "
fault_text_vector:
        .ascii "NN at "
fault_text_address:
        .ascii "SSSS:OOOO\r\n$"
empty_tail:
        .byte 0, 13
empty_fcb:
        .fill 16, 1, 0

        // INT 21h function 4B01h's parameter block; DOS fills in the program's SS:SP and CS:IP.
exec_block:
        .word 0                 // the environment: a copy of this one's
        .word empty_tail
exec_tail_segment:
        .word 0
        .word empty_fcb
exec_fcb1_segment:
        .word 0
        .word empty_fcb
exec_fcb2_segment:
        .word 0
exec_sp:
        .word 0
exec_ss:
        .word 0
exec_ip:
        .word 0
exec_cs:
        .word 0

real_entry:
        .word real_mode, 0
trap_offsets:
        .irp vector, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        .word trap_\vector
        .endr
        .rept 224
        .word trap_other
        .endr

        .balign 8
gdt:
        .quad 0
        .word 0xFFFF, 0         // 32-bit code, 4 GiB
        .byte 0, 0x9A, 0xCF, 0
        .word 0xFFFF, 0         // 32-bit data, 4 GiB
        .byte 0, 0x92, 0xCF, 0
        .word 103, 0            // the TSS, 104 bytes
        .byte 0, 0x89, 0x00, 0
        .word 0xFFFF, 0         // 16-bit code, 64 KiB
        .byte 0, 0x9A, 0x00, 0
        .word 0xFFFF, 0         // 16-bit data, 64 KiB
        .byte 0, 0x92, 0x00, 0
        .word 0xFFFF, 0         // flat data, 4 GiB
        .byte 0, 0x92, 0xCF, 0
gdt_end:
gdt_pointer:
        .word gdt_end - gdt - 1
        .long 0
idt_pointer:
        .word 256 * 8 - 1
        .long 0
real_idt_pointer:
        .word 0x3FF
        .long 0

        .balign 4
tss:                            // the ring-0 stack a trap from the V86 task runs on
        .long 0
        .long ring0_stack_top   // ESP0
        .long data32_selector   // SS0
        .fill 23, 4, 0

pretend_8086:
        .byte 0
faulted:
        .byte 0
exit_code:
        .byte 0
fault_vector:
        .byte 0
fault_segment:
        .word 0
fault_offset:
        .word 0
child_psp:
        .word 0
output_used:
        .long 0
        .set output_size, 1024

        .bss
        .balign 16
output:
        .fill output_size, 1, 0
idt:
        .fill 256 * 8, 1, 0
        .fill 1024, 1, 0
ring0_stack_top:
        .fill 1024, 1, 0
stack_top:
