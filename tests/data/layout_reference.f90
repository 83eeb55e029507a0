! Reference output of the Fortran runtime for the layout writer tests.
!
! Regenerate with:
!   gfortran -o /tmp/layout_reference layout_reference.f90
!   /tmp/layout_reference > layout_reference.txt
!
! Each case in the output reads
!   @ <layout>
!   R <real>  |  I <integer>  |  S <text>|      (one line per value, in order)
!   <<<
!   <the lines written>
!   >>>
! Reals are given with 18 significant digits, so they read back exactly.
program layout_reference
  implicit none
  integer, parameter :: dp = kind(1d0)
  real(dp) :: zero, inf, nan
  integer :: i

  zero = 0
  inf = 1 / zero
  nan = zero / zero

  ! ---- I
  call ci('(I5)', 42)
  call ci('(I5)', -42)
  call ci('(I1)', 0)
  call ci('(I2)', 100)
  call ci('(I2)', -1)
  call ci('(I3)', -10)
  call ci('(I5.3)', 7)
  call ci('(I5.3)', -7)
  call ci('(I3.3)', -7)
  call ci('(I5.0)', 0)
  call ci('(I5.0)', 3)
  call ci('(I2.2)', 5)
  call ci('(I0)', 12345)
  call ci('(I0)', -7)
  call ci('(I4)', huge(1))

  ! ---- F: plain, rounding, leading zero, widening, overflow
  call cr('(F8.3)', 3.14159_dp)
  call cr('(F8.3)', -3.14159_dp)
  call cr('(F5.2)', 0.125_dp)
  call cr('(F5.2)', 0.375_dp)
  call cr('(F5.2)', 0.625_dp)
  call cr('(F3.0)', 0.5_dp)
  call cr('(F3.0)', 1.5_dp)
  call cr('(F3.0)', 2.5_dp)
  call cr('(F4.0)', -0.5_dp)
  call cr('(F5.1)', 0.05_dp)
  call cr('(F5.1)', 0.25_dp)
  call cr('(F5.1)', 0.35_dp)
  call cr('(F5.1)', 1.05_dp)
  call cr('(F5.2)', 1.005_dp)
  call cr('(F5.2)', 2.675_dp)
  call cr('(F5.2)', 9.9999_dp)
  call cr('(F4.2)', 9.9999_dp)
  call cr('(F5.2)', 9.994_dp)
  call cr('(F4.3)', 0.5_dp)
  call cr('(F5.3)', 0.5_dp)
  call cr('(F4.3)', -0.5_dp)
  call cr('(F6.3)', -0.5_dp)
  call cr('(F3.2)', 0.999_dp)
  call cr('(F3.2)', 0.996_dp)
  call cr('(F2.1)', 0.01_dp)
  call cr('(F1.0)', 0.01_dp)
  call cr('(F2.0)', 0.01_dp)
  call cr('(F2.0)', 0.7_dp)
  call cr('(F10.0)', 12345.5_dp)
  call cr('(F8.2)', 1.0e20_dp)
  call cr('(F30.2)', 1.0e20_dp)
  call cr('(F8.2)', 123456.789_dp)
  call cr('(F8.2)', -12345.678_dp)
  call cr('(F9.4)', 12.5_dp)
  call cr('(F12.6)', 1.0e-7_dp)
  call cr('(F25.20)', 0.1_dp)
  ! negative zero and small negatives
  call cr('(F5.2)', -0.0_dp)
  call cr('(F5.2)', -0.001_dp)
  call cr('(F5.2)', -0.005_dp)
  call cr('(F4.2)', -0.001_dp)
  call cr('(F3.2)', -0.001_dp)
  call cr('(F3.1)', -0.01_dp)
  call cr('(F2.0)', -0.01_dp)
  call cr('(F3.0)', -0.01_dp)
  ! minimal width
  call cr('(F0.3)', 4.25_dp)
  call cr('(F0.3)', -0.25_dp)
  call cr('(F0.0)', 0.25_dp)
  call cr('(F0.3)', -0.0_dp)
  call cr('(F0.2)', 1234.567_dp)
  ! integers and reals of other kinds
  call cr('(F8.2)', 1.0e-300_dp)

  ! ---- E and ES
  call cr('(ES12.4)', 1234.5678_dp)
  call cr('(ES12.4)', -1234.5678_dp)
  call cr('(ES12.4)', 99.995_dp)
  call cr('(ES12.4)', 99.9995_dp)
  call cr('(ES12.4)', 9.99995_dp)
  call cr('(ES12.4)', 0.000123456_dp)
  call cr('(ES12.4)', 1.0e100_dp)
  call cr('(ES12.4)', 1.0e-100_dp)
  call cr('(ES12.4)', -1.0e100_dp)
  call cr('(ES12.4)', 9.99996e99_dp)
  call cr('(ES12.4)', 1.0e-310_dp)
  call cr('(ES12.4)', 1.7976931348623157e308_dp)
  call cr('(ES12.4)', 0.0_dp)
  call cr('(ES12.4)', -0.0_dp)
  call cr('(ES12.5)', 3.0_dp)
  call cr('(ES13.5)', 0.1_dp)
  call cr('(ES10.4)', 1.5_dp)
  call cr('(ES10.4)', -1.5_dp)
  call cr('(ES9.4)', 1.5_dp)
  call cr('(ES11.4)', -1.0e100_dp)
  call cr('(ES8.0)', 1.5_dp)
  call cr('(ES8.0)', 2.5_dp)
  call cr('(ES9.1)', 0.25_dp)
  call cr('(E12.4)', 1234.5678_dp)
  call cr('(E12.4)', 1.5_dp)
  call cr('(E12.4)', 0.099995_dp)
  call cr('(E12.4)', 1.0e100_dp)
  call cr('(E12.4)', 1.0e-100_dp)
  call cr('(E12.4)', 1.0e-99_dp)
  call cr('(E12.4)', 1.0e99_dp)
  call cr('(E12.4)', 0.0_dp)
  call cr('(E12.4)', -0.0_dp)
  call cr('(E10.4)', 1.5_dp)
  call cr('(E11.4)', -1.5_dp)
  call cr('(E10.4)', -1.5_dp)
  call cr('(E9.4)', 1.5_dp)
  call cr('(E9.4)', -1.5_dp)
  call cr('(E10.4)', 1.0e100_dp)
  call cr('(E11.4)', 1.0e100_dp)
  call cr('(E15.8)', 2.0_dp/3.0_dp)
  ! scale factor
  call cr('(1PE12.4)', 1.5_dp)
  call cr('(1PE12.4)', 15.0_dp)
  call cr('(2PE12.4)', 15.0_dp)
  call cr('(-1PE12.4)', 15.0_dp)
  call cr('(1P,E12.4)', 0.0_dp)
  call cr('(1PES12.4)', 15.0_dp)
  call cr('(1PF12.4)', 15.0_dp)
  call cr('(-1PF12.4)', 15.0_dp)
  call cr('(0PE12.4)', 15.0_dp)
  call cr('(1PE10.4)', -1.5_dp)

  ! ---- G: zero, the 0.1 threshold, 1, 10**d, rounding near them
  call cr('(G12.4)', 0.0_dp)
  call cr('(G12.4)', -0.0_dp)
  call cr('(G12.4)', 0.1_dp)
  call cr('(G12.4)', 0.09999_dp)
  call cr('(G12.4)', 0.099999_dp)
  call cr('(G12.4)', 0.099995_dp)
  call cr('(G12.4)', 0.0999949_dp)
  call cr('(G12.4)', 0.99995_dp)
  call cr('(G12.4)', 0.999949_dp)
  call cr('(G12.4)', 1.0_dp)
  call cr('(G12.4)', 9.9995_dp)
  call cr('(G12.4)', 9.99949_dp)
  call cr('(G12.4)', 99.995_dp)
  call cr('(G12.4)', 999.95_dp)
  call cr('(G12.4)', 9999.4_dp)
  call cr('(G12.4)', 9999.5_dp)
  call cr('(G12.4)', 10000.0_dp)
  call cr('(G12.4)', 1234.5_dp)
  call cr('(G12.4)', -1234.5_dp)
  call cr('(G12.4)', 1.0e300_dp)
  call cr('(G12.4)', 1.0e-5_dp)
  call cr('(G12.1)', 1.5_dp)
  call cr('(G12.1)', 0.95_dp)
  call cr('(G12.1)', 0.94_dp)
  call cr('(G12.1)', 9.5_dp)
  call cr('(G12.1)', 15.0_dp)
  call cr('(G12.2)', 0.995_dp)
  call cr('(G12.2)', 0.0995_dp)
  call cr('(G12.3)', 0.9995_dp)
  call cr('(G12.3)', 99.95_dp)
  call cr('(G14.6)', 3.14159265_dp)
  call cr('(G14.6)', 123456.5_dp)
  call cr('(G14.6)', 999999.5_dp)
  call cr('(G5.4)', 1.0_dp)
  call cr('(G9.4)', 0.1_dp)
  call cr('(G9.4)', -0.1_dp)
  call cr('(G10.4)', -1.0e-5_dp)
  call cr('(G4.1)', 1.0_dp)
  call cr('(1PG12.4)', 15.0_dp)
  call cr('(1PG12.4)', 1.5e8_dp)
  call ci('(G12.4)', 42)
  call ci('(G3.4)', 4200)

  ! ---- Infinity and NaN
  call cr('(F8.2)', inf)
  call cr('(F7.2)', inf)
  call cr('(F3.2)', inf)
  call cr('(F2.1)', inf)
  call cr('(F8.2)', -inf)
  call cr('(F9.2)', -inf)
  call cr('(F4.2)', -inf)
  call cr('(F3.1)', -inf)
  call cr('(F8.2)', nan)
  call cr('(F3.1)', nan)
  call cr('(F2.1)', nan)
  call cr('(ES12.4)', nan)
  call cr('(ES12.4)', -inf)
  call cr('(E12.4)', inf)
  call cr('(G12.4)', -inf)
  call cr('(F0.2)', inf)
  call cr('(F0.2)', -inf)

  ! ---- A
  call cs('(A)', 'abc')
  call cs('(A)', '')
  call cs('(A3)', 'abcdef')
  call cs('(A8)', 'abcdef')
  call cs('(A6)', 'abcdef')
  call cs('(''['',A,'']'')', '  x  ')

  ! ---- literals, X, quotes, case, blanks
  call cn('(''lit'')')
  call cn('("it''s")')
  call cn('(''it''''s'')')
  call cn('("say ""hi""")')
  call cn('(3X,''a'',2X,''b'')')
  call cn('(80(''*''))')
  call cn('(''a'',/,/,''b'')')
  call cn('(/,/,''b'')')
  call cn('()')
  call cn('(''x'',2/''y'')')
  call cn('(''x'', 5 X, ''y'')')
  call cis('(i3, 2x, i3)', [1, 2])
  call cs('(A,5X)', 'ab')

  ! ---- repeat counts, nested groups
  call crs('(5F8.2)', [1.0_dp, 2.5_dp, -3.25_dp, 4.125_dp, 5.0_dp])
  call crs('(2(1X,ES12.5))', [1.0_dp, -2.0_dp])
  call cis('(2(I2,3(1X,I1)),I3)', [1, 2, 3, 4, 5, 6, 7, 8, 9])
  call cis('(I2,2(''<'',2(I2,'',''),''>''))', [1, 2, 3, 4, 5])
  call cis('(3I3)', [1, 2, 3])
  call cis('(I3,:,'' and'',I3)', [1])
  call cis('(I3,'' and'',I3)', [1])
  call cis('(I3,1X,:,''x'')', [1])

  ! ---- format reversion
  call cis('(I3,1X,I2)', [1, 2, 3, 4, 5])
  call cis('(''a'',I3,''b'')', [1, 2, 3])
  call cis('(''a'',I3,:,''b'')', [1, 2, 3])
  call cis('(I3,2(1X,I2,(I4)),I5)', [(i, i = 1, 12)])
  call cis('(I3,2(1X,I2,(I4)))', [(i, i = 1, 12)])
  call cis('(I3,2(1X,I2,I4))', [(i, i = 1, 12)])
  call cis('(''<'',3(I2,''|''),''>'')', [1, 2, 3, 4])
  call cis('(''h'',(I2),''t'')', [1, 2, 3])
  call cis('(''h'',(I2,/))', [1, 2, 3])
  call crs('(1PE10.3,(F8.2))', [1.5_dp, 2.5_dp, 3.5_dp])
  call crs('(8F10.3)', [(i * 1.5_dp, i = 1, 20)])

  ! ---- running out of values
  call cn('(I3)')
  call cn('(''x'',/,''y'',I3,''z'')')
  call cis('(3(I2,''|''))', [1, 2])
  call cs('(A,5X,I3)', 'ab')
  call cs('(A,/)', 'ab')
  call cs('(A,/,I3)', 'ab')
  call cs('(A,/,/,I3)', 'ab')
  call cs('(A,/,''x'',I3)', 'ab')
  call cs('(A,/,''x'',5X,I3)', 'ab')

  ! ---- the layouts of the reports
  call head('(5X,''SETTING STATION'',I4,'' TO CRITICAL'')')
  call vi(17)
  call body()
  write(*, '(5X,''SETTING STATION'',I4,'' TO CRITICAL'')') 17
  call foot()

  call head('(I3,ES12.4,5(1X,ES12.5))')
  call vi(3); call vr(1234.5_dp); call vr(0.1_dp); call vr(-2.5e-3_dp); call vr(1.0e5_dp)
  call vr(0.0_dp); call vr(6.02214076e23_dp)
  call body()
  write(*, '(I3,ES12.4,5(1X,ES12.5))') 3, 1234.5_dp, 0.1_dp, -2.5e-3_dp, 1.0e5_dp, 0.0_dp, &
    6.02214076e23_dp
  call foot()

  call head('(/,80(''*''),/,80(''*''),/,3X,''TIME STEP NO.'',I6,'' AFTER'',ES12.4,'' DAYS; '// &
            'DISCHARGE IS'',ES12.4,'' M^3/S'',/,80(''*''),/,80(''*''))')
  call vi(12); call vr(3.25_dp); call vr(1520.75_dp)
  call body()
  write(*, '(/,80(''*''),/,80(''*''),/,3X,''TIME STEP NO.'',I6,'' AFTER'',ES12.4,'' DAYS; '// &
            'DISCHARGE IS'',ES12.4,'' M^3/S'',/,80(''*''),/,80(''*''))') 12, 3.25_dp, 1520.75_dp
  call foot()

  call cr('(''Duration of time step (days):'',24(''.''),ES12.4)', 0.5_dp)

  call head('(''('',F9.4,A4,'')   (ft^3/s)   Transport(ton/day)    SF1'')')
  call vr(0.0625_dp); call vs('mm')
  call body()
  write(*, '(''('',F9.4,A4,'')   (ft^3/s)   Transport(ton/day)    SF1'')') 0.0625_dp, 'mm'
  call foot()

  call head('(2(ES13.5),I4)')
  call vr(1.5_dp); call vr(-2.0e-7_dp); call vi(8); call vr(3.0_dp)
  call body()
  write(*, '(2(ES13.5),I4)') 1.5_dp, -2.0e-7_dp, 8, 3.0_dp
  call foot()

  call cr('(17X,''* Memory allocated (MBytes):.....'',ES12.5,'' *'')', 12.375_dp)

  call head('(''DATE OF RUN: '',I2,1X,A3,1X,I4,30X,A)')
  call vi(7); call vs('MAR'); call vi(2024); call vs('torven 1.0')
  call body()
  write(*, '(''DATE OF RUN: '',I2,1X,A3,1X,I4,30X,A)') 7, 'MAR', 2024, 'torven 1.0'
  call foot()

  call cis('(''TIME OF RUN: '',I2.2,'':'',I2.2,'':'',I2.2)', [9, 5, 0])

  call head('(2X,''Expecting record '',A2,'' - Found:'',/,2X,A,/,2X,''in line'',I6,/,'// &
            '''Please recheck the dataset.'')')
  call vs('X1'); call vs('T1 some title'); call vi(42)
  call body()
  write(*, '(2X,''Expecting record '',A2,'' - Found:'',/,2X,A,/,2X,''in line'',I6,/,'// &
           '''Please recheck the dataset.'')') 'X1', 'T1 some title', 42
  call foot()

  call cs('(''* '',A76,'' *'')', 'Results of the run')

  call head('(A,'' AT LINE'',I6)')
  call vs('BAD VALUE'); call vi(1234567)
  call body()
  write(*, '(A,'' AT LINE'',I6)') 'BAD VALUE', 1234567
  call foot()

contains

  subroutine head(fmt)
    character(len=*), intent(in) :: fmt
    write(*, '(A,A)') '@ ', fmt
  end subroutine

  subroutine body()
    write(*, '(A)') '<<<'
  end subroutine

  subroutine foot()
    write(*, '(A)') '>>>'
  end subroutine

  subroutine vr(x)
    real(dp), intent(in) :: x
    write(*, '(A,ES25.17E3)') 'R ', x
  end subroutine

  subroutine vi(n)
    integer, intent(in) :: n
    write(*, '(A,I0)') 'I ', n
  end subroutine

  subroutine vs(s)
    character(len=*), intent(in) :: s
    write(*, '(A,A,A)') 'S ', s, '|'
  end subroutine

  subroutine cn(fmt)
    character(len=*), intent(in) :: fmt
    call head(fmt); call body()
    write(*, fmt)
    call foot()
  end subroutine

  subroutine cr(fmt, x)
    character(len=*), intent(in) :: fmt
    real(dp), intent(in) :: x
    call head(fmt); call vr(x); call body()
    write(*, fmt) x
    call foot()
  end subroutine

  subroutine crs(fmt, x)
    character(len=*), intent(in) :: fmt
    real(dp), intent(in) :: x(:)
    integer :: k
    call head(fmt)
    do k = 1, size(x)
      call vr(x(k))
    end do
    call body()
    write(*, fmt) x
    call foot()
  end subroutine

  subroutine ci(fmt, n)
    character(len=*), intent(in) :: fmt
    integer, intent(in) :: n
    call head(fmt); call vi(n); call body()
    write(*, fmt) n
    call foot()
  end subroutine

  subroutine cis(fmt, n)
    character(len=*), intent(in) :: fmt
    integer, intent(in) :: n(:)
    integer :: k
    call head(fmt)
    do k = 1, size(n)
      call vi(n(k))
    end do
    call body()
    write(*, fmt) n
    call foot()
  end subroutine

  subroutine cs(fmt, s)
    character(len=*), intent(in) :: fmt, s
    call head(fmt); call vs(s); call body()
    write(*, fmt) s
    call foot()
  end subroutine

end program layout_reference
